# libffi, which GLib's type system calls through.
src=$(source_dir libffi)
build=$(fresh_build_dir libffi)
autotools_build "$src" "$build" --disable-docs --disable-multi-os-directory
