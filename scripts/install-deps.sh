#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (run as root).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsqlite3-dev sqlite3
  libgtkmm-2.4-dev
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils x11-apps x11-xserver-utils imagemagick python3
  hyperfine strace time
  g++-mingw-w64-i686 wine wine32 wine64
  meson ninja-build gettext libglib2.0-dev-bin mm-common m4 libxml-parser-perl
  xz-utils bzip2 patch wixl msitools osslsigncode openssl
  pkexec polkitd libxml2-utils sudo
  at-spi2-core python3-pyatspi libatk-adaptor
  desktop-file-utils lintian dpkg-dev file man-db
  util-linux procps
  po-debconf debconf debconf-i18n libterm-readline-gnu-perl
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root to install: ${packages[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# wine32 lives in the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
