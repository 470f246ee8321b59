# libintl from gettext-runtime: the message catalogue lookup of GLib and of
# the programs. Only the intl folder is built and installed.
src=$SRC
build=$(build_dir)
autotools_env
(cd "$build" && "${NICE[@]}" "$src/gettext-runtime/configure" --host=$TRIPLE --prefix="$PREFIX" \
    --enable-shared --disable-static --enable-threads=windows --disable-java \
    --disable-csharp --disable-libasprintf --disable-nls --with-libiconv-prefix="$DEPS")
"${NICE[@]}" make -C "$build/intl" -j "$JOBS"
"${NICE[@]}" make -C "$build/intl" install
