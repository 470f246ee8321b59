# libffi, which GLib's type system calls through.
src=$SRC
build=$(build_dir)
autotools_build "$src" "$build" --disable-docs --disable-multi-os-directory
