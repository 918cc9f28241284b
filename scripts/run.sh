#!/usr/bin/env bash
# Sets up the machine (as root), builds the programs, installs them under
# PREFIX (default /usr/local), seeds the machine-wide store with kest_conf and
# shows the configuration key. The menu entry and the polkit action are named
# after the prefix, so this install and the Debian package (under /usr) live
# side by side: each has its own entry in the menu and neither removes the
# other's files. Both use the one machine-wide store.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${PREFIX:-/usr/local}

if [ "$(realpath -m "$prefix")" = /usr ] && owner=$(dpkg-query -S /usr/bin/vdr 2>/dev/null); then
  echo "run.sh: /usr/bin/vdr belongs to the package ${owner%%:*}; choose another PREFIX, or" \
    "remove the package first (sudo apt-get remove ${owner%%:*})" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
fi
# The menu entry's polkit action counts only in polkitd's own folder.
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DKEST_POLKIT_ACTIONS_DIR=/usr/share/polkit-1/actions
cmake --build build/run -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --install build/run --prefix "$prefix"

"$prefix/bin/kest_conf"
"$prefix/bin/reg" query 'HKLM\SOFTWARE\vandrel\kest\1.0.0'
