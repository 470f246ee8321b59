# Qt 6 base for Windows: Core, Gui, Widgets, Concurrent and the Windows and
# offscreen platform plugins, built with CMake against Debian's host Qt tools
# (moc, rcc, uic of the same version) and Qt's bundled third-party libraries.
#  - tabletevent is off: Debian's source leaves out the wintab header;
#  - OpenGL stays on: the Windows platform plugin of this version needs it;
#  - the modules the programs do not use (SQL, network, D-Bus, printing, ICU,
#    Qt Test, XML, JPEG, GIF, Vulkan) are off to keep the build short.
src=$SRC
build=$(build_dir)
"${NICE[@]}" cmake -G Ninja -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMP_WINDOWS_SYSROOT="$DEPS" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_icu=OFF \
    -DFEATURE_testlib=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_vulkan=OFF -DFEATURE_xml=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
"${NICE[@]}" cmake --build "$build" -j "$JOBS"
"${NICE[@]}" cmake --install "$build"
