# GLib 2 (glib, gobject, gio, gmodule), which GMime is built on: meson with a
# MinGW cross file, nothing downloaded, no tests or documentation.
src=$SRC
build=$(build_dir)
cat >"$build/cross.ini" <<CROSS
[binaries]
c = '$CROSS_CC'
cpp = '$CROSS_CXX'
ar = '$TRIPLE-ar'
strip = '$TRIPLE-strip'
windres = '$TRIPLE-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$DEPS/lib/pkgconfig:$MINGW_PKG_CONFIG_DIR'

[built-in options]
c_args = ['-I$DEPS/include']
c_link_args = ['-L$DEPS/lib']
cpp_args = ['-I$DEPS/include']
cpp_link_args = ['-L$DEPS/lib']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
CROSS
"${NICE[@]}" meson setup "$build/meson" "$src" --cross-file "$build/cross.ini" \
    --prefix="$PREFIX" --libdir=lib --buildtype=release --wrap-mode=nodownload \
    -Dtests=false -Dinstalled_tests=false -Dgtk_doc=false -Dman=false \
    -Dlibmount=disabled -Dselinux=disabled -Dxattr=false -Dlibelf=disabled \
    -Dnls=enabled -Ddtrace=false -Dsystemtap=false -Dsysprof=disabled
"${NICE[@]}" ninja -C "$build/meson" -j "$JOBS"
"${NICE[@]}" ninja -C "$build/meson" install
