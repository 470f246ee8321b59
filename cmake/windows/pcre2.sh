# PCRE2 (8-bit), GLib's regular expressions.
src=$SRC
build=$(build_dir)
autotools_build "$src" "$build" --disable-pcre2grep-libz --disable-pcre2grep-libbz2 \
    --disable-pcre2test-libreadline --disable-pcre2test-libedit
