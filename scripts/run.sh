#!/usr/bin/env bash
# Sets up the machine (as root), builds the programs, installs them under
# PREFIX (default /usr/local), seeds the machine-wide store with kest_conf and
# shows the configuration key.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${PREFIX:-/usr/local}

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
fi
# The menu entry's polkit action counts only in polkitd's own folder.
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DKEST_POLKIT_ACTIONS_DIR=/usr/share/polkit-1/actions
cmake --build build/run -j "$(nproc)"
cmake --install build/run --prefix "$prefix"

"$prefix/bin/kest_conf"
"$prefix/bin/reg" query 'HKLM\SOFTWARE\vandrel\kest\1.0.0'
