# Helpers shared by the recipes that build the Windows sysroot. Sourced by
# sysroot.sh, which sets SRC (the library's unpacked source), PREFIX (the
# library's own install folder), DEPS (the libraries it is built on, in one
# tree), WORK (its build folder, kept until it is installed) and JOBS.
TRIPLE=x86_64-w64-mingw32
CROSS_CC=$TRIPLE-gcc-posix
CROSS_CXX=$TRIPLE-g++-posix
# The heavy builds share the machine with other work: niceness 10 at least
# (no more added when the caller already runs niced).
NICE=(nice -n $(( $(nice) < 10 ? 10 - $(nice) : 0 )))

# The build folder of the library (sysroot.sh keeps it while the library is
# unfinished, so configure and make or ninja go on where they stopped).
build_dir() {
    mkdir -p "$WORK/build"
    echo "$WORK/build"
}

# zlib's pkg-config file comes with libz-mingw-w64-dev.
MINGW_PKG_CONFIG_DIR=/usr/$TRIPLE/lib/pkgconfig

# Environment for autotools builds against the sysroot.
autotools_env() {
    export CC=$CROSS_CC CXX=$CROSS_CXX AR=$TRIPLE-ar RANLIB=$TRIPLE-ranlib
    export STRIP=$TRIPLE-strip WINDRES=$TRIPLE-windres RC=$TRIPLE-windres
    export CPPFLAGS="-I$DEPS/include" LDFLAGS="-L$DEPS/lib"
    export PKG_CONFIG_LIBDIR=$DEPS/lib/pkgconfig:$MINGW_PKG_CONFIG_DIR PKG_CONFIG_PATH=
}

# configure --host, make, make install for a plain autotools library.
autotools_build() {
    local src=$1 build=$2
    shift 2
    autotools_env
    (cd "$build" && "${NICE[@]}" "$src/configure" --host=$TRIPLE --prefix="$PREFIX" \
        --enable-shared --disable-static "$@")
    "${NICE[@]}" make -C "$build" -j "$JOBS"
    "${NICE[@]}" make -C "$build" install
}

# A private Wine prefix for programs that a configure step has to run on the
# target system.
wine_run() {
    WINEPREFIX=$WORK/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@"
}
