#!/usr/bin/env bash
# Puts beside the Windows programs in FOLDER every DLL they load and the Qt
# plugins they need (platforms, styles, image formats, icon engines), the
# plugins' DLLs included, taken from the sysroot and the cross compiler's
# runtime. Windows' own DLLs are left out.
#   deploy.sh FOLDER SYSROOT
set -euo pipefail
dest=$1 sysroot=$2
triple=x86_64-w64-mingw32
search=("$sysroot/bin" "$sysroot/lib" /usr/$triple/lib
        "$(dirname "$($triple-g++-posix -print-libgcc-file-name)")")
plugins=(platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
         imageformats/qsvg.dll imageformats/qico.dll iconengines/qsvgicon.dll)

for p in "${plugins[@]}"; do
    [ -f "$sysroot/plugins/$p" ] || { echo "deploy: no Qt plugin $p in $sysroot" >&2; exit 1; }
    mkdir -p "$dest/$(dirname "$p")"
    cp -u "$sysroot/plugins/$p" "$dest/$p"
done

imports() { $triple-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
find_dll() {
    local dir
    for dir in "${search[@]}"; do
        [ -f "$dir/$1" ] && { echo "$dir/$1"; return 0; }
    done
    return 1
}

declare -A seen
queue=()
for f in "$dest"/*.exe "$dest"/*/*.dll; do
    [ -f "$f" ] && queue+=("$f")
done
while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=${dll,,}
        [ -n "${seen[$key]:-}" ] && continue
        seen[$key]=1
        src=$(find_dll "$dll") || continue   # a system DLL
        cp -u "$src" "$dest/$dll"
        queue+=("$dest/$dll")
    done < <(imports "$f")
done
