# GoogleTest and GoogleMock from Debian's googletest package (the source in
# /usr/src/googletest), static libraries.
build=$(build_dir)
"${NICE[@]}" cmake -G Ninja -S /usr/src/googletest -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMP_WINDOWS_SYSROOT="$DEPS" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF
"${NICE[@]}" cmake --build "$build" -j "$JOBS"
"${NICE[@]}" cmake --install "$build"
