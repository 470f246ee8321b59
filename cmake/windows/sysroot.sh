#!/usr/bin/env bash
# Builds, once, the Windows sysroot the project links against: Qt 6 base and
# SVG, OpenSSL's libcrypto, GMime with GLib, libffi, PCRE2, an iconv and
# gettext's libintl, GoogleTest, all cross-compiled with MinGW-w64
# from Debian's source packages. zlib comes from libz-mingw-w64-dev.
#
# The sources are fetched with apt-get through a private sources list (deb-src
# entries made from the machine's own apt sources; the machine's apt
# configuration is not touched). The sysroot is kept outside the source tree in
#   ${MP_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mendprobe-windows}/<key>
# where <key> hashes the versions of the source packages and of the cross
# tools, so a new Debian version builds a new sysroot and later runs reuse it.
# Each library carries a stamp with the hash of its recipe: a changed recipe
# rebuilds that library and those built on it. An interrupted run goes on
# where it stopped (the sources and build folders stay until all is built).
#
# The last line printed is the sysroot's path.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${MP_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mendprobe-windows}
JOBS=${MP_WINDOWS_JOBS:-2}
TOOLCHAIN=$HERE/Toolchain.cmake

# library  source package  libraries it is built on
LIBRARIES=(
    "qt6-base   qt6-base   -"
    "qt6-svg    qt6-svg    qt6-base"
    "openssl    openssl    -"
    "libffi     libffi     -"
    "pcre2      pcre2      -"
    "libiconv   glib2.0    -"
    "gettext    gettext    libiconv"
    "glib       glib2.0    libffi,pcre2,libiconv,gettext"
    "gmime      gmime      glib,libiconv"
    "libxml2    libxml2    libiconv"
    "googletest -          -"
)
# Cross tools whose versions go into the key besides the source packages.
TOOL_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
               qt6-base-dev-tools googletest)

log() { printf '[windows sysroot] %s\n' "$*" >&2; }

mkdir -p "$CACHE/apt/lists/partial" "$CACHE/apt/cache/archives/partial" "$CACHE/downloads"
APT=(-o Dir::Etc::SourceList="$CACHE/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o Dir::State::Lists="$CACHE/apt/lists" -o Dir::Cache="$CACHE/apt/cache"
     -o APT::Sandbox::User=root -qq)

# deb-src entries for every Debian archive the machine's apt sources name.
write_sources_list() {
    local out=$CACHE/apt/sources.list.new
    : >"$out"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$f" ] || continue
        sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*debian[^ ]*\) \(.*\)$/deb-src \1\2 \3/p' "$f" >>"$out"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -r "$f" ] || continue
        awk 'function flush() {
                 if (types ~ /deb/ && uris ~ /debian/)
                     printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n%s\n", uris, suites, comps, (key != "" ? "Signed-By: " key "\n" : "")
                 types = uris = suites = comps = key = ""
             }
             /^[ \t]*$/ { flush(); next }
             /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
             /^URIs:/ { uris = $0; sub(/^URIs:[ \t]*/, "", uris) }
             /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
             /^Components:/ { comps = $0; sub(/^Components:[ \t]*/, "", comps) }
             /^Signed-By:/ { key = $0; sub(/^Signed-By:[ \t]*/, "", key) }
             END { flush() }' "$f" >"$CACHE/apt/deb822.sources"
        if [ -s "$CACHE/apt/deb822.sources" ]; then
            # apt reads deb822 entries only from *.sources files: keep both forms.
            mkdir -p "$CACHE/apt/sources.list.d"
            cp "$CACHE/apt/deb822.sources" "$CACHE/apt/sources.list.d/debian.sources"
        fi
    done
    mv "$out" "$CACHE/apt/sources.list"
    if [ -d "$CACHE/apt/sources.list.d" ]; then
        APT+=(-o Dir::Etc::SourceParts="$CACHE/apt/sources.list.d")
    fi
}

# The version apt-get source would fetch for a source package.
source_version() {
    apt-get "${APT[@]}" source --print-uris "$1" 2>/dev/null |
        sed -n "s/^'[^']*' \([^ ]*\)\.dsc .*/\1/p" | head -n 1 | sed 's/^[^_]*_//'
}

source_packages() {
    local entry
    for entry in "${LIBRARIES[@]}"; do
        set -- $entry
        [ "$2" = - ] || echo "$2"
    done | sort -u
}

write_sources_list
if ! apt-get "${APT[@]}" update 2>"$CACHE/apt/update.log"; then
    log "apt-get update failed (see $CACHE/apt/update.log); using the lists from the last run"
fi
versions=$(
    for p in $(source_packages); do
        v=$(source_version "$p")
        [ -n "$v" ] || { log "no source package $p"; exit 1; }
        echo "source $p $v"
    done
    for p in "${TOOL_PACKAGES[@]}"; do
        echo "tool $p $(dpkg-query -W -f='${Version}' "$p")"
    done
)
key=$(printf '%s\n' "$versions" | sha256sum | cut -c1-16)
PREFIX=$CACHE/$key
WORK=$CACHE/work-$key
SRC_DIR=$WORK/src
mkdir -p "$PREFIX/.stamps"
printf '%s\n' "$versions" >"$PREFIX/VERSIONS"

exec 9>"$CACHE/$key.lock"
flock 9

# Unpacks a source package into $SRC_DIR/<package>: with Debian's patches when
# apt could fetch the whole source package, else from the upstream tarball
# alone (the archive does not always serve every part of a security update).
unpack_source() {
    local pkg=$1 version
    [ -d "$SRC_DIR/$pkg" ] && return 0
    version=$(source_version "$pkg")
    mkdir -p "$SRC_DIR"
    (cd "$CACHE/downloads" && apt-get "${APT[@]}" source --download-only "$pkg" >/dev/null 2>&1) || true
    local dsc=$CACHE/downloads/${pkg}_${version#*:}.dsc
    if [ -f "$dsc" ] && dpkg-source --no-check -x "$dsc" "$SRC_DIR/$pkg" >/dev/null 2>&1; then
        echo "$pkg $version: Debian source package with its patches" >>"$PREFIX/SOURCES"
        return 0
    fi
    rm -rf "$SRC_DIR/$pkg"
    local upstream=${version#*:}
    upstream=${upstream%-*}
    local orig
    orig=$(ls "$CACHE/downloads/${pkg}_${upstream}.orig.tar."* 2>/dev/null | grep -v '\.asc$' | head -n 1)
    [ -n "$orig" ] || { log "could not fetch the source of $pkg $version"; exit 1; }
    mkdir -p "$SRC_DIR/$pkg"
    tar -xf "$orig" -C "$SRC_DIR/$pkg" --strip-components=1
    echo "$pkg $version: upstream tarball $(basename "$orig") (Debian's patches were not served)" >>"$PREFIX/SOURCES"
}

# The helpers in common.sh are not hashed: they change rarely, and a change
# there that needs a rebuild can bump the recipes it touches.
recipe_hash() { sha256sum <"$HERE/$1.sh" | cut -c1-16; }

source "$HERE/common.sh"
rebuilt=","
for entry in "${LIBRARIES[@]}"; do
    set -- $entry
    lib=$1 pkg=$2 deps=$3
    stamp=$PREFIX/.stamps/$lib
    want=$(recipe_hash "$lib")
    stale=0
    [ "$(cat "$stamp" 2>/dev/null)" = "$want" ] || stale=1
    for d in ${deps//,/ }; do
        [ "$d" = - ] || case $rebuilt in *",$d,"*) stale=1 ;; esac
    done
    [ $stale = 1 ] || continue
    log "building $lib"
    [ "$pkg" = - ] || unpack_source "$pkg"
    started=$(date +%s)
    mkdir -p "$WORK"
    # A shell of its own, so that the first failing command stops the recipe.
    (cd "$WORK" && SRC_DIR=$SRC_DIR PREFIX=$PREFIX WORK=$WORK JOBS=$JOBS TOOLCHAIN=$TOOLCHAIN RECIPE_HASH=$want \
        bash -euo pipefail -c 'source "$1"; source "$2"' recipe "$HERE/common.sh" "$HERE/$lib.sh") \
        >"$WORK/$lib.log" 2>&1 || {
        log "building $lib failed; the last lines of $WORK/$lib.log:"
        tail -n 30 "$WORK/$lib.log" >&2
        exit 1
    }
    log "built $lib in $(( $(date +%s) - started )) s"
    echo "$want" >"$stamp"
    rebuilt+="$lib,"
done
# The unpacked sources and build folders are large and no longer needed.
rm -rf "$WORK"
echo "$PREFIX"
