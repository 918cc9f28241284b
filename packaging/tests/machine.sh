# Helpers for the tests that install the package on this machine for real.
# Sourced after checks.sh, as root. take_machine sets the machine's own store
# aside and, on exit, purges the package and puts the store back as it was.

readonly STORE=/var/lib/winreg
readonly STORE_FILE=$STORE/HKEY_LOCAL_MACHINE.sqlite3
readonly STORE_BACKUP=$STORE.before-package-test
readonly PACKAGE_STEP_TIMEOUT=300  # seconds for one install, upgrade or removal

installed() { dpkg-query -W -f='${Status}' kest 2>/dev/null | grep -q 'install ok installed'; }

take_machine() {  # name of the test
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1: needs root (it installs the package)" >&2
    exit 1
  fi
  if dpkg-query -W kest >/dev/null 2>&1; then
    echo "$1: kest is already on this machine; remove it first (dpkg --purge kest)" >&2
    exit 1
  fi
  if [ -e "$STORE_BACKUP" ]; then
    echo "$1: $STORE_BACKUP exists; move it back to $STORE first" >&2
    exit 1
  fi
  work=$(mktemp -d /tmp/kest-package-install-XXXXXX)
  trap give_machine_back EXIT
  # The machine's own store waits aside, so the package meets a machine without one.
  if [ -e "$STORE" ]; then mv "$STORE" "$STORE_BACKUP"; fi
  unset WINREG_DIR DISPLAY
  # Nothing asks unless a test answers on a terminal of its own.
  export DEBIAN_FRONTEND=noninteractive
}

give_machine_back() {
  stop_xvfb
  forget_package
  rm -rf "$STORE"
  if [ -e "$STORE_BACKUP" ]; then mv "$STORE_BACKUP" "$STORE"; fi
  rm -rf "$work"
}

# The package purged, with its debconf answers, and a machine without a store.
forget_package() {
  timeout "$PACKAGE_STEP_TIMEOUT" dpkg --purge kest >/dev/null 2>&1
  echo PURGE | debconf-communicate kest >/dev/null 2>&1
  rm -rf "$STORE"
}

run_logged() {  # what, command...
  local what=$1
  shift
  if timeout "$PACKAGE_STEP_TIMEOUT" "$@" >"$work/log" 2>&1; then
    pass "$what"
  else
    cat "$work/log" >&2
    fail "$what"
  fi
}
