# How each library of the Windows toolkit is built; sourced by
# scripts/build-windows-toolkit.sh. build_LIBRARY runs in the library's
# unpacked sources with PREFIX, HOST, BUILD, JOBS and the cross compilers set,
# and installs into PREFIX. Each takes only what gtkmm 2.4's window needs:
# DLLs, headers and pkg-config files; no documentation, tests, examples or
# introspection.

autotools() {
  ./configure --prefix="$PREFIX" --host="$HOST" --build="$BUILD" \
    --enable-shared --disable-static "$@"
}

# The cross file names the prefix's pkg-config files; the environment's would
# also hide the build machine's own, where meson finds tools such as
# glib-compile-resources.
meson_setup() {
  env -u PKG_CONFIG_LIBDIR meson setup _build --cross-file "$CROSS_FILE" --prefix "$PREFIX" \
    --libdir lib --buildtype release --default-library shared --wrap-mode nodownload "$@"
}

meson_install() {
  meson_setup "$@"
  ninja -C _build -j "$JOBS"
  meson install -C _build --no-rebuild --quiet
}

# zlib's own build files for Windows are not in Debian's tarball.
build_zlib() {
  local sources=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite
    infback inffast inflate inftrees trees uncompr zutil)
  "$CC" -O2 -shared -o zlib1.dll "${sources[@]/%/.c}" -Wl,--out-implib,libz.dll.a
  install -D -m 0644 zlib.h zconf.h -t "$PREFIX/include"
  install -D -m 0755 zlib1.dll -t "$PREFIX/bin"
  install -D -m 0644 libz.dll.a -t "$PREFIX/lib"
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p' zlib.h)
  mkdir -p "$PREFIX/lib/pkgconfig"
  cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=$PREFIX
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_libffi() {
  autotools --disable-docs --disable-multi-os-directory
  make -j "$JOBS"
  make install
}

build_pcre2() {
  autotools --disable-pcre2-16 --disable-pcre2-32 --disable-jit --disable-pcre2grep-libz \
    --disable-pcre2grep-libbz2
  make -j "$JOBS"
  make install
}

# Only libintl, from gettext-runtime. It needs NLS: --disable-nls leaves it out.
build_gettext() {
  cd gettext-runtime || return
  autotools --disable-java --disable-csharp --disable-libasprintf --disable-openmp \
    --without-emacs --disable-rpath
  make -j "$JOBS" -C intl
  make -C intl install
}

build_glib() {
  meson_install -Dtests=false -Dinstalled_tests=false -Dman=false -Dgtk_doc=false \
    -Dlibelf=disabled -Dselinux=disabled -Dlibmount=disabled -Dxattr=false \
    -Dsysprof=disabled -Dnls=enabled
}

build_libpng() {
  autotools
  make -j "$JOBS"
  make install
}

build_pixman() {
  meson_install -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled
}

# The PostScript, PDF and SVG surfaces are required by GTK+ 2. Only the library
# and cairo-gobject: the test suite needs FreeType.
build_cairo() {
  autotools --enable-win32 --enable-win32-font --enable-png --enable-ps --enable-pdf \
    --enable-svg --enable-gobject --disable-ft --disable-fc --disable-xlib --disable-xcb \
    --disable-quartz --disable-script --disable-interpreter --disable-trace \
    --disable-symbol-lookup --disable-gtk-doc
  make -j "$JOBS" -C src
  make -C src install
  make -j "$JOBS" -C util/cairo-gobject
  make -C util/cairo-gobject install
}

build_fribidi() {
  meson_install -Ddocs=false
}

build_harfbuzz() {
  meson_install -Dglib=enabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled \
    -Dicu=disabled -Dgraphite=disabled -Dfreetype=disabled -Dgdi=disabled \
    -Ddirectwrite=disabled -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled \
    -Dbenchmark=disabled
}

build_pango() {
  meson_install -Dintrospection=disabled -Dfontconfig=disabled -Dfreetype=disabled \
    -Dcairo=enabled -Dxft=disabled -Dlibthai=disabled -Dsysprof=disabled -Dgtk_doc=false \
    -Dinstall-tests=false
}

# Every loader inside the DLL, so that no loaders.cache has to go with it.
build_gdk_pixbuf() {
  meson_install -Dpng=enabled -Djpeg=disabled -Dtiff=disabled -Dbuiltin_loaders=all \
    -Dnative_windows_loaders=false -Dintrospection=disabled -Dman=false -Dgtk_doc=false \
    -Dtests=false -Dinstalled_tests=false -Drelocatable=true
}

# ATK, without the accessibility bus.
build_at_spi2_core() {
  meson_install -Datk_only=true -Dintrospection=disabled -Ddocs=false -Dx11=disabled
}

# Only GDK and GTK: the window needs no demos, tests or loadable modules.
build_gtk() {
  autotools --with-gdktarget=win32 --disable-cups --disable-papi --disable-rebuilds \
    --with-included-immodules=ime --disable-introspection --disable-gtk-doc --disable-man \
    --disable-glibtest
  make -j "$JOBS" -C gdk
  make -C gdk install
  make -j "$JOBS" -C gtk
  make -C gtk install
  make install-pkgconfigDATA install-data-hook
}

# The C++ bindings' tarballs need their generated sources made (maintainer
# mode), except gtkmm's, which is a full release.
build_mm() {
  meson_install -Dmaintainer-mode=true -Dbuild-documentation=false -Dwarnings=min "$@"
}

build_libsigc++() {
  build_mm -Dbuild-examples=false -Dbuild-tests=false -Dbenchmark=false -Dvalidation=false
}

build_glibmm() {
  build_mm -Dbuild-examples=false
}

build_cairomm() {
  build_mm -Dbuild-examples=false -Dbuild-tests=false
}

build_pangomm() {
  build_mm
}

build_atkmm() {
  build_mm
}

build_gtkmm() {
  autotools --disable-documentation
  make -j "$JOBS" -C gdk/gdkmm
  make -C gdk/gdkmm install
  make -j "$JOBS" -C gtk/gtkmm
  make -C gtk/gtkmm install
  make install-gdkmm_includeHEADERS install-nodist_gdkmm_libincludeHEADERS \
    install-gtkmm_includeHEADERS install-nodist_gtkmm_libincludeHEADERS install-pkgconfigDATA
}
