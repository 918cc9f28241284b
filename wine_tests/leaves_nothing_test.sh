#!/usr/bin/env bash
# A Windows program run under Wine as the tests run it (run-in-prefix.sh)
# leaves nothing in HOME or in /tmp: Wine's menus, desktop entries and server
# folder all go with the test's own temporary folder. Where a private mount
# namespace can be had (root), /tmp and HOME are empty file systems of the
# run's own, so that anything written there shows; elsewhere the run gets
# empty HOME and TMPDIR folders, and only those are looked at.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"
template=$1 program=$2

# Runs the program, then lists what is left in HOME and in the temporary folder.
run_and_list() {  # temporary folder
  local status=0
  bash "$here/run-in-prefix.sh" "$template" "$program" </dev/null >/dev/null 2>&1 || status=$?
  echo "exit status $status"
  find "$HOME" "$1" -mindepth 1 -maxdepth 3 | sort
}
export -f run_and_list
export here template program

# The checkout may lie below /tmp or HOME, which the empty file systems hide:
# what the run needs is reached through a folder of the namespace's own.
if unshare --mount --propagation private true 2>/dev/null; then
  left=$(unshare --mount --propagation private bash -c '
    mount -t tmpfs kest-stage /mnt && mkdir /mnt/here /mnt/template /mnt/bin &&
      mount --bind "$here" /mnt/here && mount --bind "$template" /mnt/template &&
      mount --bind "$(dirname "$program")" /mnt/bin &&
      here=/mnt/here template=/mnt/template program=/mnt/bin/$(basename "$program") &&
      mount -t tmpfs kest-tmp /tmp && mount -t tmpfs kest-home "$HOME" && unset TMPDIR &&
      run_and_list /tmp')
  where="a private /tmp and HOME ($HOME)"
else
  outer=$(mktemp -d)
  trap 'rm -rf "$outer"' EXIT
  mkdir "$outer/home" "$outer/tmp"
  left=$(HOME=$outer/home TMPDIR=$outer/tmp run_and_list "$outer/tmp")
  where="empty HOME and TMPDIR folders (no private mount namespace here, so /tmp itself is not looked at)"
fi

echo "checked in $where"
expect_equal "the program ran" "exit status 0" "$(head -n 1 <<<"$left")"
expect_equal "nothing left in HOME or in the temporary folder" "" "$(tail -n +2 <<<"$left")"
finish_checks
