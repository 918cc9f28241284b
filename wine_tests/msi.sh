# Installing KEST's MSI with Wine's msiexec and looking at what it left.
# Sourced by the installer's tests after wine-prefix.sh, checks.sh and
# server-value.sh, in a prefix.

# The shortcut makes no desktop entry in $HOME's menus.
export WINEDLLOVERRIDES='winemenubuilder.exe=d'

# The shell gets the low 8 bits of msiexec's exit status.
msi_failed=$((1603 % 256))  # ERROR_INSTALL_FAILURE: a launch condition refused
program_dir=$WINEPREFIX/drive_c/'Program Files'/KEST

msi() {  # msiexec arguments...: silent, bounded in time; its status in $msi_status
  msi_status=0
  wine_run msiexec "$@" /qn </dev/null >"$wine_dir/msiexec.out" 2>&1 || msi_status=$?
}

# msiexec as a deployment tool or Group Policy starts it: no console and no
# standard handles (launcher.exe explorer), so that a program of the package
# that would show its text in a message box does. Every window visible on the
# test's X server meanwhile is noted in $msi_windows.
msi_unattended() {  # launcher msiexec-arguments...: status in $msi_status
  local launcher=$1 pid state argument arguments=()
  shift
  # Windows' own paths: msiexec would take a Unix one for an option.
  for argument; do
    [ -e "$argument" ] && argument=$(wine_path "$argument")
    arguments+=("$argument")
  done
  msi_status=0 msi_windows=""
  wine_run "$launcher" explorer msiexec "${arguments[@]}" /qn </dev/null \
    >"$wine_dir/msiexec.out" 2>&1 &
  pid=$!
  while { read -r _ _ state _ <"/proc/$pid/stat"; } 2>/dev/null && [ "$state" != Z ]; do
    msi_windows+=$(visible_windows)
    sleep 0.1
  done
  wait "$pid" || msi_status=$?
}

visible_windows() {  # the X server's visible windows' ids, on one line
  xdotool search --onlyvisible . 2>/dev/null | tr '\n' ' ' || true
}

expect_no_window() {  # what
  expect_equal "$1: no window shown" "" "$msi_windows"
}

# What a verbose log (/l*v FILE, C: being the prefix's drive_c) says, as UTF-8.
msi_log() {  # Windows path below C:
  local file=$WINEPREFIX/drive_c/${1#C:\\}
  file=${file//\\//}
  if [ "$(head -c 2 "$file" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    iconv -f UTF-16 -t UTF-8 "$file"
  else
    iconv -f CP1252 -t UTF-8 "$file"
  fi
}

expect_in_log() {  # what log-path text
  local text
  text=$(msi_log "$2")
  if grep -qF -- "$3" <<<"$text"; then
    pass "$1: the log says \"$3\""
  else
    fail "$1: the log says \"$3\"" "$(grep -F -e KEST: -e SERVER <<<"$text" | head -5)"
  fi
}

expect_msi_status() {  # what status
  expect_equal "$1: msiexec's exit status" "$2" "$msi_status"
}

files_below() {  # folder: every file below it, relative, sorted
  (cd "$1" && find . -type f | sort)
}

# Every file of the install tree `payload`, byte for byte, and nothing else.
expect_payload_installed() {  # what payload folder
  expect_equal "$1: the files of the install tree" "$(files_below "$2")" \
    "$(files_below "$3" 2>&1)"
  local file differing=""
  while IFS= read -r file; do
    cmp -s "$2/$file" "$3/$file" || differing+=" $file"
  done < <(files_below "$2")
  expect_equal "$1: each file byte for byte" "" "$differing"
}

shortcuts() {  # every "Servidor KEST" shortcut in the prefix
  find "$WINEPREFIX/drive_c" -name 'Servidor KEST.lnk' | sort
}

# One shortcut, in a Start menu's Programs, that starts bin\vdr.exe in bin\.
expect_shortcut() {  # what install-folder (as Windows names it)
  local found
  found=$(shortcuts)
  case $found in
    */'Start Menu/Programs/Servidor KEST.lnk') pass "$1: one shortcut in the Start menu" ;;
    *) fail "$1: one shortcut in the Start menu" "found: ${found:-none}" ;;
  esac
  [ -f "$found" ] || return 0
  python3 "$(dirname "${BASH_SOURCE[0]}")/shortcut.py" "$found" >"$wine_dir/shortcut"
  expect_equal "$1: the shortcut starts vdr.exe" "target=$2\\bin\\vdr.exe" \
    "$(grep '^target=' "$wine_dir/shortcut")"
  expect_equal "$1: the shortcut's working folder" "working_dir=$2\\bin" \
    "$(grep '^working_dir=' "$wine_dir/shortcut" | sed 's/\\$//')"
}

# The versions of KEST that Add/Remove Programs lists, one a line.
installed_versions() {
  wine_output wine_run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    tr -d '\r' | awk '
      /^HKEY_/ { kest = 0 }
      $1 == "DisplayName" && $3 == "KEST" && NF == 3 { kest = 1 }
      $1 == "DisplayVersion" && kest { print $3 }'
}

# KEST's entry in Add/Remove Programs as inventory tools read it: the values
# named, "NAME=VALUE" a line, as Wine's reg.exe prints them.
arp_values() {  # names...
  wine_output wine_run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    tr -d '\r' | awk -v names=" $* " '
      /^HKEY_/ { if (kest) exit; delete seen; n = 0 }
      { key = $1; sub(/^[ ]+[^ ]+[ ]+REG_[A-Z_]+[ ]+/, ""); value = $0 }
      key == "DisplayName" && value == "KEST" { kest = 1 }
      index(names, " " key " ") { lines[++n] = key "=" value }
      END { if (kest) for (i = 1; i <= n; i++) print lines[i] }'
}

# No program folder, no shortcut, no product: the state of a fresh prefix.
expect_nothing_installed() {  # what folder
  if [ -e "$2" ]; then
    fail "$1: no program folder" "left: $(files_below "$2" | head -5 | tr '\n' ' ')"
  else
    pass "$1: no program folder"
  fi
  expect_equal "$1: no shortcut" "" "$(shortcuts)"
  expect_equal "$1: no product in Add/Remove Programs" "" "$(installed_versions)"
}
