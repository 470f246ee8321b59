#!/usr/bin/env bash
# Builds, once, the Windows sysroot the project links against: Qt 6 base and
# SVG, OpenSSL's libcrypto, GMime with GLib, libffi, PCRE2, an iconv and
# gettext's libintl, libxml2, GoogleTest and ISA-L, all cross-compiled with
# MinGW-w64 from Debian's source packages. zlib comes from libz-mingw-w64-dev.
#
# The sources are fetched with apt-get through a private sources list (deb-src
# entries made from the machine's own apt sources; the machine's apt
# configuration is not touched). Everything is kept outside the source tree in
#   ${MP_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mendprobe-windows}
# Each library is built into a folder of its own, lib/<library>-<key>, where
# <key> hashes its recipe, the version of its source package, the versions of
# the cross tools and the keys of the libraries it is built on: a new Debian
# version or a changed recipe rebuilds that library and those built on it,
# and nothing else. The sysroot, sysroot-<key>, is put together from those
# folders with hard links. An interrupted build goes on where it stopped (its
# build folder stays in work/ until the library is installed).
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
    "isal       libisal    -"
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

write_sources_list
if ! apt-get "${APT[@]}" update 2>"$CACHE/apt/update.log"; then
    log "apt-get update failed (see $CACHE/apt/update.log); using the lists from the last run"
fi

exec 9>"$CACHE/lock"
flock 9

tools=$(for p in "${TOOL_PACKAGES[@]}"; do echo "tool $p $(dpkg-query -W -f='${Version}' "$p")"; done)
declare -A VERSION KEY DEPS
for entry in "${LIBRARIES[@]}"; do
    set -- $entry
    DEPS[$1]=${3//,/ }
    [ "$3" = - ] && DEPS[$1]=
    if [ "$2" = - ]; then
        VERSION[$1]=-
    else
        VERSION[$1]=$(source_version "$2")
        [ -n "${VERSION[$1]}" ] || { log "no source package $2"; exit 1; }
    fi
done

# A library's key: its recipe, its source, the tools and what it is built on
# (the list is in build order, so those keys are known already).
library_key() {
    local lib=$1 pkg=$2 d
    {
        echo "recipe $(sha256sum <"$HERE/$lib.sh" | cut -c1-16)"
        echo "source $pkg ${VERSION[$lib]}"
        echo "$tools"
        for d in ${DEPS[$lib]}; do echo "on $d ${KEY[$d]}"; done
    } | sha256sum | cut -c1-16
}

# A library and every library below it, each once.
closure() {
    local d
    for d in ${DEPS[$1]}; do
        closure "$d"
        echo "$d"
    done | awk '!seen[$0]++'
}

# Unpacks a source package into $CACHE/src/<package>_<version>: with Debian's
# patches when apt could fetch the whole source package, else from the
# upstream tarball alone (the archive does not always serve every part of a
# security update). Prints the folder; notes which it was in $1's SOURCES.
unpack_source() {
    local pkg=$1 version=$2 out=$3
    local dir=$CACHE/src/${pkg}_${version#*:}
    if [ ! -f "$dir.unpacked" ]; then
        rm -rf "$dir"
        mkdir -p "$CACHE/src"
        (cd "$CACHE/downloads" && apt-get "${APT[@]}" source --download-only "$pkg" >/dev/null 2>&1) || true
        local dsc=$CACHE/downloads/${pkg}_${version#*:}.dsc
        if [ -f "$dsc" ] && dpkg-source --no-check -x "$dsc" "$dir" >/dev/null 2>&1; then
            echo "$pkg $version: Debian source package with its patches" >"$dir.unpacked"
        else
            rm -rf "$dir"
            local upstream=${version#*:} orig
            upstream=${upstream%-*}
            orig=$(ls "$CACHE/downloads/${pkg}_${upstream}.orig.tar."* 2>/dev/null | grep -v '\.asc$' | head -n 1)
            [ -n "$orig" ] || { log "could not fetch the source of $pkg $version"; exit 1; }
            mkdir -p "$dir"
            tar -xf "$orig" -C "$dir" --strip-components=1
            echo "$pkg $version: upstream tarball $(basename "$orig") (Debian's patches were not served)" >"$dir.unpacked"
        fi
    fi
    cat "$dir.unpacked" >>"$out/SOURCES"
    echo "$dir"
}

# Builds one library into $CACHE/lib/<lib>-<key> unless it is there already.
# The recipe sees PREFIX (where to install), DEPS (a hard-linked tree of the
# libraries it is built on, read only), SRC (the unpacked source), WORK (its
# build folder) and JOBS.
build_library() {
    local lib=$1 pkg=$2 key=$3
    local prefix=$CACHE/lib/$lib-$key work=$CACHE/work/$lib-$key
    [ -f "$prefix/.complete" ] && return 0
    log "building $lib ($key)"
    rm -rf "$prefix" "$work/deps"
    mkdir -p "$prefix" "$work/deps"
    local d
    for d in $(closure "$lib"); do
        cp -al "$CACHE/lib/$d-${KEY[$d]}/." "$work/deps/"
    done
    rm -f "$work/deps/.complete" "$work/deps/SOURCES"
    local src=-
    [ "$pkg" = - ] || src=$(unpack_source "$pkg" "${VERSION[$lib]}" "$prefix")
    local started
    started=$(date +%s)
    # A shell of its own, so that the first failing command stops the recipe.
    (cd "$work" && SRC=$src PREFIX=$prefix DEPS=$work/deps WORK=$work JOBS=$JOBS TOOLCHAIN=$TOOLCHAIN \
        bash -euo pipefail -c 'source "$1"; source "$2"' recipe "$HERE/common.sh" "$HERE/$lib.sh") \
        >"$work/build.log" 2>&1 || {
        log "building $lib failed; the last lines of $work/build.log:"
        tail -n 30 "$work/build.log" >&2
        exit 1
    }
    # A library's own folder holds only what it installed; the build folder
    # is no longer needed.
    find "$prefix" -name '*.la' -delete
    cp "$work/build.log" "$prefix/build.log"
    rm -rf "$work"
    touch "$prefix/.complete"
    log "built $lib in $(( $(date +%s) - started )) s"
}

all_keys=
for entry in "${LIBRARIES[@]}"; do
    set -- $entry
    KEY[$1]=$(library_key "$1" "$2")
    build_library "$1" "$2" "${KEY[$1]}"
    all_keys+="$1 ${KEY[$1]}"$'\n'
done

# The sysroot: every library's folder, hard-linked into one tree.
key=$(printf '%s' "$all_keys" | sha256sum | cut -c1-16)
SYSROOT=$CACHE/sysroot-$key
if [ ! -f "$SYSROOT/.complete" ]; then
    rm -rf "$SYSROOT"
    mkdir -p "$SYSROOT"
    : >"$SYSROOT/SOURCES.new"
    for entry in "${LIBRARIES[@]}"; do
        set -- $entry
        lib=$CACHE/lib/$1-${KEY[$1]}
        cp -al "$lib/." "$SYSROOT/"
        [ -f "$lib/SOURCES" ] && cat "$lib/SOURCES" >>"$SYSROOT/SOURCES.new"
        rm -f "$SYSROOT/SOURCES" "$SYSROOT/.complete" "$SYSROOT/build.log"
    done
    mv "$SYSROOT/SOURCES.new" "$SYSROOT/SOURCES"
    printf '%s' "$all_keys" >"$SYSROOT/KEYS"
    touch "$SYSROOT/.complete"
fi
# Unpacked sources are large and can be made again from the downloads; what
# is left in work/ belongs to recipes that have changed since.
rm -rf "$CACHE/src" "$CACHE/work"
echo "$SYSROOT"
