#!/usr/bin/env bash
# Looks inside the built package without installing it: the files and their
# owners and modes, the dependencies found from the binaries, the desktop
# entry written for /usr, and lintian's verdict.
set -uo pipefail
package=${1:?usage: package_test.sh PACKAGE.deb}
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d /tmp/kest-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

listing=$(dpkg-deb -c "$package")
line_of() { grep -E " \./$1\$" <<<"$listing" | awk '{print $1, $2}'; }
expect_eq "the store's folder: root writes, everyone reads" "drwxr-xr-x root/root" "$(line_of var/lib/winreg/)"
for program in usr/bin/vdr usr/bin/kest_conf usr/bin/reg usr/lib/kest/vdr-launcher; do
  expect_eq "/$program" "-rwxr-xr-x root/root" "$(line_of "$program")"
done
for file in usr/lib/kest/images/kest.ico usr/share/man/man1/vdr.1.gz usr/share/man/man1/reg.1.gz \
  usr/share/man/man8/kest_conf.8.gz usr/share/icons/hicolor/48x48/apps/kest-vdr.png \
  usr/share/polkit-1/actions/$PACKAGE_ACTION.policy usr/share/doc/kest/copyright; do
  expect_eq "/$file" "-rw-r--r-- root/root" "$(line_of "$file")"
done
expect_eq "every file belongs to root" "" "$(awk '$2 != "root/root"' <<<"$listing")"

depends=$(dpkg-deb -f "$package" Depends)
for library in libgtkmm-2.4-1v5 libsqlite3-0 libstdc++6 pkexec debconf; do
  case "$depends, " in
    *"$library "* | *"$library, "*) pass "depends on $library" ;;
    *) fail "Depends lacks $library: $depends" ;;
  esac
done
control_files=$(dpkg-deb --ctrl-tarfile "$package" | tar -t)
for script in config postinst postrm templates; do
  if grep -qx "./$script" <<<"$control_files"; then pass "has a $script"; else fail "$script missing"; fi
done
templates=$(dpkg-deb --ctrl-tarfile "$package" | tar -xO ./templates)
expect_eq "the question, in English and in Portuguese" \
  "Description: KEST server address:|Description-pt_BR.UTF-8: Endereço do servidor KEST:" \
  "$(grep '^Description' <<<"$templates" | paste -sd '|')"

dpkg-deb -x "$package" "$work/root"
entry=$work/root/usr/$(desktop_entry /usr)
if validation=$(desktop-file-validate "$entry" 2>&1); then
  pass "desktop-file-validate"
else
  fail "desktop-file-validate: $validation"
fi
expect_eq "desktop entry Exec in the package" '"/usr/lib/kest/vdr-launcher"' \
  "$(desktop_field "$entry" Exec)"
expect_eq "desktop entry Name" "Servidor KEST" "$(desktop_field "$entry" Name)"
expect_eq "desktop entry StartupWMClass: the class of vdr's window" "$VDR_WINDOW_CLASS" "$(desktop_field "$entry" StartupWMClass)"
check_polkit_action "$work/root/usr/share/polkit-1/actions/$PACKAGE_ACTION.policy" /usr/bin/vdr
expect_eq "the launcher goes to /usr/bin" "cd '/usr/bin' || exit 1" \
  "$(grep '^cd ' "$work/root/usr/lib/kest/vdr-launcher")"

if lintian_output=$(lintian --fail-on error,warning "$package" 2>&1); then
  pass "lintian: no errors, no warnings"
else
  fail "lintian"
fi
grep -v '^running with root privileges' <<<"$lintian_output" | sed '/^$/d'
finish
