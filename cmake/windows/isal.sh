# Intel ISA-L (inflate and CRC-32), assembled with nasm for the Win64 object
# format through its own autotools build.
src=$(source_dir libisal)
build=$(fresh_build_dir isal)
(cd "$src" && "${NICE[@]}" autoreconf -fi)
autotools_build "$src" "$build" --with-nasm
