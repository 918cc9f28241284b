#!/usr/bin/env bash
# scripts/run.sh's install into /usr/local and the Debian package on one
# machine, for real: neither overwrites or removes the other's files, each has
# its own menu entry, valid and starting its own launcher, and its own polkit
# action, still in place after the other is removed. Afterwards the package is
# gone, /usr/local and polkit's actions folder hold what they held before, and
# /var/lib/winreg is as it was.
set -uo pipefail
package=$(realpath "${1:?usage: side_by_side_test.sh PACKAGE.deb}")
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
source "$here/checks.sh"
source "$here/machine.sh"

readonly PREFIX=/usr/local
readonly ACTIONS=/usr/share/polkit-1/actions
readonly MANIFEST=$checkout/build/run/install_manifest.txt
readonly WATCHED=("$PREFIX" "$ACTIONS")

if [ -e "$PREFIX/bin/vdr" ] || [ -e "$(polkit_action_file "$PREFIX" "$ACTIONS")" ]; then
  echo "side_by_side_test.sh: kest is installed in $PREFIX already; remove it first" >&2
  exit 1
fi
take_machine side_by_side_test.sh
find "${WATCHED[@]}" -type d | sort >"$work/folders-before"
find "${WATCHED[@]}" ! -type d | sort >"$work/files-before"

# What run.sh installed, and the folders it made, removed, with the cache that
# the desktop database (run when the package comes) writes beside its entry.
remove_prefix_install() {
  local cache=$PREFIX/share/applications/mimeinfo.cache
  if [ -f "$MANIFEST" ]; then xargs -d '\n' rm -f <"$MANIFEST"; fi
  if ! grep -qxF "$cache" "$work/files-before"; then rm -f "$cache"; fi
  find "${WATCHED[@]}" -type d | sort | comm -13 "$work/folders-before" - | sort -r |
    xargs -r -d '\n' rmdir
}
trap 'remove_prefix_install; give_machine_back' EXIT

prefix_files() { xargs -d '\n' md5sum <"$MANIFEST" 2>&1; }

check_entry() {  # prefix, what
  local entry=$1/$(desktop_entry "$1") launcher=$1/lib/kest/vdr-launcher validation
  if validation=$(desktop-file-validate "$entry" 2>&1); then
    pass "$2: desktop-file-validate $entry"
  else
    fail "$2: desktop-file-validate $entry: $validation"
  fi
  expect_eq "$2: its entry starts its own launcher" "\"$launcher\"" "$(desktop_field "$entry" Exec)"
  if [ -x "$launcher" ]; then pass "$2: $launcher"; else fail "$2: $launcher missing"; fi
  check_polkit_action "$(polkit_action_file "$1" "$ACTIONS")" "$1/bin/vdr"
}

run_logged "scripts/run.sh into $PREFIX" env PREFIX="$PREFIX" bash "$checkout/scripts/run.sh"
if ! [ -s "$MANIFEST" ]; then
  fail "run.sh installed nothing"
  finish
fi
before_package=$(prefix_files)
run_logged "install the package beside it" dpkg -i "$package"
expect_eq "the package changes none of the prefix's files" "$before_package" "$(prefix_files)"
check_entry /usr "the package"
check_entry "$PREFIX" "the prefix install"
expect_eq "two menu entries, with their own names" "Servidor KEST|Servidor KEST ($PREFIX)" \
  "$(desktop_field "/usr/$(desktop_entry /usr)" Name)|$(desktop_field "$PREFIX/$(desktop_entry "$PREFIX")" Name)"

run_logged "remove the package" dpkg --purge kest
expect_eq "removing the package leaves the prefix's files" "$before_package" "$(prefix_files)"
check_entry "$PREFIX" "the prefix install, the package removed"

run_logged "install the package again" dpkg -i "$package"
remove_prefix_install
expect_eq "removing the prefix install leaves the package's files (dpkg --verify)" "" \
  "$(dpkg --verify kest 2>&1)"
check_entry /usr "the package, the prefix install removed"
forget_package
expect_eq "$PREFIX and $ACTIONS hold what they held before" "$(cat "$work/files-before")" \
  "$(find "${WATCHED[@]}" ! -type d | sort)"
finish
