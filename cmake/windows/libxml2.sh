# libxml2, whose HTML parser turns mails that have only HTML into text.
# configure is made anew with autoreconf, as for GMime, so that a source
# package without one builds too.
src=$(source_dir libxml2)
build=$(fresh_build_dir libxml2)
(cd "$src" && "${NICE[@]}" autoreconf -fi)
autotools_build "$src" "$build" --with-iconv="$PREFIX" --without-python --without-lzma --without-zlib \
    --without-http --without-ftp --without-debug
