# Qt SVG: the programs' window icons are SVG files, drawn by the SVG image
# format and icon engine plugins.
src=$SRC
build=$(build_dir)
"${NICE[@]}" cmake -G Ninja -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$DEPS/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$TOOLCHAIN" -DMP_WINDOWS_SYSROOT="$DEPS" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
"${NICE[@]}" cmake --build "$build" -j "$JOBS"
"${NICE[@]}" cmake --install "$build"
