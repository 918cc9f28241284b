#!/usr/bin/env bash
# Builds the Debian package of vdr, kest_conf and reg: the programs built with
# Debian's hardening flags, installed under /usr into a staging tree, their
# library dependencies found by dpkg-shlibdeps, packed by dpkg-deb.
# PACKAGE_BUILD_DIR (default build/package) is the build folder; the package
# goes into its out/ and its path is the one line printed on stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PACKAGE_BUILD_DIR:-build/package}
packaging=packaging/debian

version=$(dpkg-parsechangelog -l "$packaging/changelog" -S Version)
# The changelog's date stamps every file, so the same sources give the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$packaging/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
architecture=$(dpkg --print-architecture)

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# CMake reads no CPPFLAGS: the preprocessor's flags go in with the compilers'.
CFLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  LDFLAGS=$(flags LDFLAGS) \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF >&2
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2

project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ "${version%-*}" != "$project_version" ]; then
  echo "build-package.sh: $packaging/changelog says version $version, the project $project_version" >&2
  exit 1
fi

# Laid out as dpkg-shlibdeps expects: debian/control beside the package's tree.
tree=$build/deb
stage=$tree/debian/kest
rm -rf "$tree"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >&2
# The machine-wide store's folder: everyone reads the settings, only root changes them.
install -d -m 0755 "$stage/var/lib/winreg"
docs=$stage/usr/share/doc/kest
install -d "$docs"
install -m 0644 "$packaging/copyright" "$docs/copyright"
install -D -m 0644 "$packaging/lintian-overrides" "$stage/usr/share/lintian/overrides/kest"
gzip -9 -n -c "$packaging/changelog" >"$docs/changelog.Debian.gz"
chmod -R u+rwX,go+rX,go-w "$stage"

installed_size=$(du -s -k "$stage" | cut -f1)
install -d -m 0755 "$stage/DEBIAN"
printf 'Source: kest\n\nPackage: kest\nArchitecture: any\n' >"$tree/debian/control"
depends=$(cd "$tree" && dpkg-shlibdeps -O -edebian/kest/usr/bin/vdr \
  -edebian/kest/usr/bin/kest_conf -edebian/kest/usr/bin/reg)
depends=${depends#shlibs:Depends=}

control=$(<"$packaging/control.in")
control=${control//@VERSION@/"$version"}
control=${control//@ARCHITECTURE@/"$architecture"}
control=${control//@INSTALLED_SIZE@/"$installed_size"}
control=${control//@DEPENDS@/"$depends"}
printf '%s\n' "$control" >"$stage/DEBIAN/control"
# config and postinst share the reader of the stored address, put in at its mark.
for script in config postinst postrm; do
  sed -e "/^#STORED_SERVER#\$/{r $packaging/stored-server.sh" -e 'd;}' "$packaging/$script" \
    >"$stage/DEBIAN/$script"
  chmod 0755 "$stage/DEBIAN/$script"
done
# The question's texts, English and the translations of debian/po, merged by po-debconf.
po2debconf -o "$stage/DEBIAN/templates" "$packaging/templates"
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums" "$stage/DEBIAN/templates"

out=$build/out
install -d "$out"
package=$out/kest_${version}_${architecture}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >&2
echo "$package"
