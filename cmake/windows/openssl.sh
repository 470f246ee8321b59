# OpenSSL 3 for Windows; the programs use only libcrypto. No tests, no
# programs, no documentation.
src=$SRC
build=$(build_dir)
cd "$build"
"${NICE[@]}" perl "$src/Configure" mingw64 --cross-compile-prefix=$TRIPLE- CC=gcc-posix \
    --prefix="$PREFIX" --libdir=lib shared no-tests
"${NICE[@]}" make -j "$JOBS" build_libs
"${NICE[@]}" make install_dev
