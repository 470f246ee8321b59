# GMime 3, the mail header decoder. Debian's source ships no configure: it is
# made anew with autoreconf (autoconf, automake, libtool, gtk-doc-tools).
# configure cannot run its iconv probe when cross-compiling, so the probe
# (iconv-detect.c) is built for Windows and run under Wine, and its
# iconv-detect.h handed to configure.
src=$SRC
build=$(build_dir)
# Debian's repacked source has no ChangeLog, which automake's default
# (GNU) strictness asks for.
[ -e "$src/ChangeLog" ] || : >"$src/ChangeLog"
(cd "$src" && gtkdocize --copy && "${NICE[@]}" autoreconf -fi -I m4)
autotools_env
$CROSS_CC -I"$DEPS/include" -o "$build/iconv-detect.exe" "$src/iconv-detect.c" -L"$DEPS/lib" -liconv
(cd "$build" && wine_run ./iconv-detect.exe)
cat "$build/iconv-detect.h"
# GMime's configure leaves -liconv out on Windows, where GLib itself carries
# an iconv; the one built here is a library of its own.
(cd "$build" && LIBS=-liconv ac_cv_have_iconv_detect_h=yes "${NICE[@]}" "$src/configure" \
    --host=$TRIPLE --prefix="$PREFIX" --enable-shared --disable-static \
    --disable-crypto --without-libidn --disable-introspection --disable-vala \
    --disable-gtk-doc --disable-glibtest)
"${NICE[@]}" make -C "$build/gmime" -j "$JOBS"
"${NICE[@]}" make -C "$build" install-pkgconfigDATA
"${NICE[@]}" make -C "$build/gmime" install
