# libxml2, whose HTML parser turns mails that have only HTML into text.
# configure is made anew with autoreconf, as for GMime, so that a source
# package without one builds too.
src=$SRC
build=$(build_dir)
(cd "$src" && "${NICE[@]}" autoreconf -fi)
autotools_build "$src" "$build" --with-iconv="$DEPS" --without-python --without-lzma --without-zlib \
    --without-http --without-ftp --without-debug
