# Helpers shared by the scripts that build the Windows sysroot. Sourced by
# sysroot.sh, which sets SRC_DIR (unpacked sources), PREFIX (the sysroot),
# WORK (scratch build folders) and JOBS.
TRIPLE=x86_64-w64-mingw32
CROSS_CC=$TRIPLE-gcc-posix
CROSS_CXX=$TRIPLE-g++-posix
# The heavy builds share the machine with other work: low priority.
NICE=(nice -n 15)

# The unpacked source folder of a Debian source package (sysroot.sh unpacks
# each into $SRC_DIR/<package>).
source_dir() { echo "$SRC_DIR/$1"; }

# The build folder of one library: kept from an interrupted run of the same
# recipe (configure and make or ninja then go on where it stopped), emptied
# otherwise. sysroot.sh sets RECIPE_HASH.
fresh_build_dir() {
    local dir=$WORK/build-$1
    if [ "$(cat "$dir/.recipe" 2>/dev/null)" != "${RECIPE_HASH:-}" ] || [ -z "${RECIPE_HASH:-}" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        echo "${RECIPE_HASH:-}" >"$dir/.recipe"
    fi
    echo "$dir"
}

# zlib's pkg-config file comes with libz-mingw-w64-dev.
MINGW_PKG_CONFIG_DIR=/usr/$TRIPLE/lib/pkgconfig

# Environment for autotools builds against the sysroot.
autotools_env() {
    export CC=$CROSS_CC CXX=$CROSS_CXX AR=$TRIPLE-ar RANLIB=$TRIPLE-ranlib
    export STRIP=$TRIPLE-strip WINDRES=$TRIPLE-windres RC=$TRIPLE-windres
    export CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
    export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$MINGW_PKG_CONFIG_DIR PKG_CONFIG_PATH=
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
