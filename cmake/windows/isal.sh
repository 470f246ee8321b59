# Intel ISA-L (inflate and CRC-32). Its MinGW build assembles the Win64
# objects with yasm (its configure refuses nasm for MinGW), and libtool makes
# a DLL only when told that the library leaves no symbol undefined.
src=$SRC
build=$(build_dir)
(cd "$src" && "${NICE[@]}" autoreconf -fi)
autotools_env
(cd "$build" && "${NICE[@]}" "$src/configure" --host=$TRIPLE --prefix="$PREFIX" --enable-shared --disable-static)
"${NICE[@]}" make -C "$build" -j "$JOBS" LDFLAGS="$LDFLAGS -no-undefined"
"${NICE[@]}" make -C "$build" install LDFLAGS="$LDFLAGS -no-undefined"
