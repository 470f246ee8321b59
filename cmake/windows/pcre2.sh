# PCRE2 (8-bit), GLib's regular expressions.
src=$(source_dir pcre2)
build=$(fresh_build_dir pcre2)
autotools_build "$src" "$build" --disable-pcre2grep-libz --disable-pcre2grep-libbz2 \
    --disable-pcre2test-libreadline --disable-pcre2test-libedit
