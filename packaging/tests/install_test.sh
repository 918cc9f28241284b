#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses the programs from there
# as an installed system would: files in place, desktop entry and polkit
# action valid and naming the prefix's vdr, the store seeded, read
# and changed by the installed programs, the window started by the launcher
# finding its icon, and through pkexec where polkit can be run privately.
# The prefix's name holds a blank and a quote, which every file must take.
set -uo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d /tmp/kest-install-XXXXXX)
chmod 755 "$work"
trap 'stop_xvfb; rm -rf "$work"' EXIT
prefix="$work/pre fix's"

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install"
  finish
fi

# A prefix the polkit action cannot name is refused before any file is in place.
refused="$work/a&b"
if cmake --install "$build" --prefix "$refused" >"$work/refused.log" 2>&1; then
  fail "a prefix with & was installed"
elif [ -e "$refused" ]; then
  fail "a prefix with & was refused after files were installed: $(find "$refused" -type f | wc -l)"
else
  pass "a prefix with & is refused before any file is installed"
fi

for program in bin/vdr bin/kest_conf bin/reg lib/kest/vdr-launcher; do
  if [ -x "$prefix/$program" ]; then pass "$program"; else fail "$program missing"; fi
done
for page in man1/vdr.1.gz man1/reg.1.gz man8/kest_conf.8.gz; do
  file=$prefix/share/man/$page
  if ! [ -f "$file" ]; then
    fail "share/man/$page missing"
    continue
  fi
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  expect_eq "share/man/$page renders without warnings" "" "$warnings"
done
for size in 16 32 48; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/kest-vdr.png
  expect_eq "theme icon of $size pixels" "PNG ${size}x$size" \
    "$(identify -format '%m %wx%h' "$icon" 2>&1)"
done

entry=$prefix/$(desktop_entry "$prefix")
if validation=$(desktop-file-validate "$entry" 2>&1); then
  pass "desktop-file-validate"
else
  fail "desktop-file-validate: $validation"
fi
launcher=$prefix/lib/kest/vdr-launcher
expect_eq "desktop entry Exec: the launcher, as the user" "\"$launcher\"" \
  "$(desktop_field "$entry" Exec)"
expect_eq "desktop entry Icon" "kest-vdr" "$(desktop_field "$entry" Icon)"
expect_eq "desktop entry StartupWMClass" "$VDR_WINDOW_CLASS" "$(desktop_field "$entry" StartupWMClass)"
if [ -f "$prefix/bin/../lib/kest/images/kest.ico" ]; then
  pass "the window icon lies at ../lib/kest/images/kest.ico from bin/"
else
  fail "no ../lib/kest/images/kest.ico from $prefix/bin"
fi
expect_eq "desktop entry Name shows the prefix" "Servidor KEST ($prefix)" "$(desktop_field "$entry" Name)"
check_polkit_action "$(polkit_action_file "$prefix" "$prefix/share/polkit-1/actions")" "$prefix/bin/vdr"

# The installed programs against a store of their own, without a display.
export WINREG_DIR=$work/store
unset DISPLAY
expect_eq "kest_conf prints nothing and exits with 0" "0:" "$("$prefix/bin/kest_conf" 2>&1; echo "$?:")"
expect_eq "reg query shows the default kest_conf stored" "localhost" "$(stored_server "$prefix/bin/reg")"
expect_eq "vdr ADDRESS run from bin/ exits with 0" "0" \
  "$(cd "$prefix/bin" && ./vdr servidor.exemplo.com.br >/dev/null 2>&1; echo "$?")"
expect_eq "reg query shows the address vdr stored" "servidor.exemplo.com.br" \
  "$(stored_server "$prefix/bin/reg")"
"$prefix/bin/kest_conf"
expect_eq "kest_conf run again keeps the address" "servidor.exemplo.com.br" \
  "$(stored_server "$prefix/bin/reg")"
"$prefix/bin/reg" add "$KEY" /v server /t REG_SZ /d 10.0.0.7 /f >/dev/null
expect_eq "reg add changes the address" "10.0.0.7" "$(stored_server "$prefix/bin/reg")"

if start_xvfb "$work"; then
  check_window_from_launcher "$launcher"
fi
KEST_RECORDING_MODULE=$build/server_tool/tests/librecording_gtk_module.so \
  bash "$(dirname "$0")/polkit_test.sh" "$prefix" || fail "polkit through pkexec"
stop_xvfb
finish
