#!/usr/bin/env bash
# Builds gtkmm 2.4 and the libraries below it as DLLs for 32-bit Windows, with
# the project's mingw-w64 compilers, from the upstream tarballs of Debian's
# source packages (windows_toolkit/: pins, sha256 list, patches, recipes).
# Installs into /var/cache/kest/windows-toolkit-HASH (KEST_TOOLKIT_CACHE
# names another folder), HASH covering everything the result depends on, and
# prints that prefix on stdout. A prefix is complete once its stamp exists; a
# complete one is returned at once, a leftover without it is built again.
# Usage: scripts/build-windows-toolkit.sh [--print-prefix]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
pins=$root/windows_toolkit
toolchain=$root/cmake/mingw-w64-i686.cmake
cache=${KEST_TOOLKIT_CACHE:-/var/cache/kest}
tarballs=$cache/windows-toolkit-tarballs

HOST=$(sed -n 's/^set(KEST_MINGW_TARGET \(.*\))$/\1/p' "$toolchain")
HOST_CPU=${HOST%%-*}
BUILD=$(gcc -dumpmachine)
JOBS=$(nproc)
export HOST BUILD JOBS
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib \
  NM=$HOST-nm STRIP=$HOST-strip WINDRES=$HOST-windres RC=$HOST-windres \
  DLLTOOL=$HOST-dlltool OBJDUMP=$HOST-objdump

fail() {
  echo "build-windows-toolkit: $*" >&2
  exit 1
}

# Everything the built prefix depends on: this script, the pins, patches and
# recipes, and the compilers the toolchain file names, with the versions of
# their packages and of mingw-w64's headers and libraries.
toolkit_hash() {
  {
    (cd "$root" && find scripts/build-windows-toolkit.sh windows_toolkit -type f -print0 |
      sort -z | xargs -0 sha256sum)
    echo "$CC $CXX"
    dpkg-query -W -f='${Package} ${Version}\n' "gcc-mingw-w64-$HOST_CPU-posix" \
      "g++-mingw-w64-$HOST_CPU-posix" "mingw-w64-$HOST_CPU-dev"
  } | sha256sum | cut -c1-12
}

PREFIX=$cache/windows-toolkit-$(toolkit_hash)
export PREFIX
work=$PREFIX.work
stamp=$PREFIX/.complete

# LIBRARY SOURCE-PACKAGE=VERSION, in build order.
pinned_libraries() {
  grep -v -e '^#' -e '^[[:space:]]*$' "$pins/packages"
}

# The orig tarball that SHA256SUMS lists for a source package.
tarball_of() {
  awk -v pkg="$1" 'index($2, pkg "_") == 1 { print $2 }' "$pins/SHA256SUMS"
}

tarball_is_good() {
  local file=$1
  [ -f "$tarballs/$file" ] &&
    grep -F "  $file" "$pins/SHA256SUMS" | (cd "$tarballs" && sha256sum --check --status)
}

# apt-get with a deb-src entry and state of its own, not the system's.
private_apt() {
  local state=$cache/windows-toolkit-apt
  mkdir -p "$state/lists/partial" "$state/sources"
  cp "$pins/deb-src.sources" "$state/sources/"
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$state/sources" \
    -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" \
    -o APT::Get::List-Cleanup=false -o APT::Sandbox::User=root "$@"
}

# Downloads what is missing or damaged (only the .orig.tar.* matter: a .dsc or
# Debian tarball that the mirror no longer has is harmless), then checks all.
fetch_tarballs() {
  local library pin wanted=()
  while read -r library pin; do
    tarball_is_good "$(tarball_of "${pin%%=*}")" || wanted+=("$pin")
  done < <(pinned_libraries)
  if [ ${#wanted[@]} -gt 0 ]; then
    mkdir -p "$tarballs"
    echo "build-windows-toolkit: downloading ${wanted[*]}" >&2
    private_apt update >"$work/apt.log" 2>&1 || fail "apt-get update failed; see $work/apt.log"
    (cd "$tarballs" && private_apt source --download-only "${wanted[@]}") \
      >>"$work/apt.log" 2>&1 || true
  fi
  while read -r library pin; do
    local file
    file=$(tarball_of "${pin%%=*}")
    [ -n "$file" ] || fail "no sha256 for $pin in windows_toolkit/SHA256SUMS"
    [ -f "$tarballs/$file" ] || fail "missing tarball $file ($pin); see $work/apt.log"
    tarball_is_good "$file" ||
      fail "tarball $file does not match its sha256 in windows_toolkit/SHA256SUMS"
  done < <(pinned_libraries)
}

write_cross_file() {
  local args="'-I$PREFIX/include'" link="'-L$PREFIX/lib'"
  cat >"$work/cross.ini" <<EOF
[binaries]
c = '$CC'
cpp = '$CXX'
ar = '$AR'
strip = '$STRIP'
windres = '$WINDRES'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = ['$PREFIX/lib/pkgconfig', '$PREFIX/share/pkgconfig']
needs_exe_wrapper = true

[built-in options]
c_args = [$args]
cpp_args = [$args]
c_link_args = [$link]
cpp_link_args = [$link]

[host_machine]
system = 'windows'
cpu_family = 'x86'
cpu = 'i686'
endian = 'little'
EOF
  export CROSS_FILE=$work/cross.ini
}

unpack_and_patch() {
  local library=$1 tarball=$2 src=$work/$1 patch
  mkdir -p "$src"
  tar -xf "$tarballs/$tarball" -C "$src" --strip-components=1
  for patch in "$pins/patches/$library"-*.patch; do
    [ -e "$patch" ] || continue
    patch -d "$src" -p1 --forward --quiet <"$patch"
  done
}

# One library, in a shell of its own so that its first failing command ends it.
build_library() {
  local library=$1 tarball=$2
  unpack_and_patch "$library" "$tarball"
  PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig \
    CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" CFLAGS=-O2 CXXFLAGS=-O2 \
    bash -euo pipefail -c 'source "$1"; cd "$2"; "build_${3//-/_}"' \
    _ "$pins/libraries.sh" "$work/$library" "$library"
}

build_all() {
  local total n=0 library pin log started
  total=$(pinned_libraries | wc -l)
  mkdir -p "$PREFIX/logs"
  while read -r library pin; do
    n=$((n + 1))
    log=$PREFIX/logs/$(printf '%02d' "$n")-$library.log
    started=$SECONDS
    if ! build_library "$library" "$(tarball_of "${pin%%=*}")" >"$log" 2>&1 </dev/null; then
      printf 'toolkit: [%2d/%d] %-13s FAILED after %d s; the end of %s:\n' \
        "$n" "$total" "$library" $((SECONDS - started)) "$log" >&2
      tail -n 40 "$log" >&2
      exit 1
    fi
    printf 'toolkit: [%2d/%d] %-13s %4d s\n' "$n" "$total" "$library" $((SECONDS - started)) >&2
  done < <(pinned_libraries)
}

# The C++ runtime DLLs the libraries were linked against, beside them.
copy_compiler_runtime() {
  local dll
  for dll in libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll; do
    install -m 0644 "$("$CXX" -print-file-name="$dll")" "$PREFIX/bin/"
  done
}

main() {
  if [ "${1:-}" = --print-prefix ]; then
    echo "$PREFIX"
    return
  fi
  mkdir -p "$cache" || fail "cannot create $cache"
  exec 9>"$PREFIX.lock"
  flock 9
  if [ -f "$stamp" ]; then
    echo "$PREFIX"
    return
  fi
  rm -rf "$PREFIX" "$work"
  mkdir -p "$work"
  fetch_tarballs
  write_cross_file
  local started=$SECONDS
  build_all
  copy_compiler_runtime
  [ -f "$PREFIX/lib/pkgconfig/gtkmm-2.4.pc" ] || fail "gtkmm-2.4.pc was not installed"
  rm -rf "$work"
  touch "$stamp"
  echo "build-windows-toolkit: built in $((SECONDS - started)) s with $JOBS jobs" >&2
  echo "$PREFIX"
}

main "$@"
