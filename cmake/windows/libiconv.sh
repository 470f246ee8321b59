# iconv for GMime and libintl: MinGW-w64 has none. GLib's source carries
# win_iconv, an iconv on top of the Windows code page conversions; it is built
# here as a static libiconv with a header that declares its three functions.
src=$SRC
build=$(build_dir)
"${NICE[@]}" $CROSS_CC -O2 -Wall -c "$src/glib/win_iconv.c" -o "$build/win_iconv.o"
$TRIPLE-ar rcs "$build/libiconv.a" "$build/win_iconv.o"
mkdir -p "$PREFIX/lib" "$PREFIX/include"
cp "$build/libiconv.a" "$PREFIX/lib/"
cat >"$PREFIX/include/iconv.h" <<'HEADER'
/* The interface of win_iconv (built from GLib's glib/win_iconv.c). */
#ifndef WIN_ICONV_H
#define WIN_ICONV_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
HEADER
