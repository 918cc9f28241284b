#!/usr/bin/env bash
# Tests what users get: the package's build installed into a temporary
# prefix and used from there, the Debian package's contents and lintian's
# verdict and, on CI only, the package installed on this machine for real.
# PACKAGE_BUILD_DIR (default build/package) is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
export PACKAGE_BUILD_DIR=${PACKAGE_BUILD_DIR:-build/package}

package=$(bash scripts/build-package.sh)

echo "-- Installed into a temporary prefix"
bash packaging/tests/install_test.sh "$PACKAGE_BUILD_DIR"

echo "-- Package contents and lintian"
bash packaging/tests/package_test.sh "$package"

echo "-- Package installed on this machine"
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  bash packaging/tests/package_install_test.sh "$package"
  echo "-- The package's debconf question, on this machine"
  bash packaging/tests/debconf_test.sh "$package"
  echo "-- scripts/run.sh's install into /usr/local beside the package"
  bash packaging/tests/side_by_side_test.sh "$package"
else
  echo "SKIPPED: installing the package for real changes this machine (it installs kest" \
    "and writes /var/lib/winreg and /usr/local), so it runs only as root with CI=true, on CI's" \
    "own machine."
fi
