# libintl from gettext-runtime: the message catalogue lookup of GLib and of
# the programs. Only the intl folder is built and installed. NLS stays on
# (without it the intl folder installs nothing). It is built without iconv:
# every user binds its domains to UTF-8, the catalogues' own encoding, so
# nothing is converted, and libtool makes a DLL only of a library that links
# no static archive (the iconv here is one).
src=$SRC
build=$(build_dir)
autotools_env
(cd "$build" && am_cv_func_iconv=no "${NICE[@]}" "$src/gettext-runtime/configure" --host=$TRIPLE --prefix="$PREFIX" \
    --enable-shared --disable-static --enable-threads=windows --disable-java \
    --disable-csharp --disable-libasprintf --without-libiconv-prefix)
"${NICE[@]}" make -C "$build/intl" -j "$JOBS"
"${NICE[@]}" make -C "$build/intl" install
