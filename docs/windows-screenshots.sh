#!/usr/bin/env bash
# Pictures of both programs' windows running under Wine on Xvfb, from the
# Windows build (./build.sh windows) and the bundled demo data:
#   docs/windows-mailmend.png   Mailmend, started without arguments: it finds
#                               the demo Thunderbird profile in %APPDATA%
#   docs/windows-packprobe.png  Packprobe analysing demo/data/gz/vaultkeep-plain.gz
#   docs/windows-screenshots.sh [BUILD_FOLDER]   (default: build/windows)
# The pictures are of the whole screen, so that they show Wine's window frame.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/windows}" && pwd)

if [ -z "${MP_SHOTS_INSIDE_XVFB:-}" ]; then
    MP_SHOTS_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/mendprobe-shots.XXXXXX)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wine wineboot --init >/dev/null 2>&1
wineserver -w

# shot PROGRAM OUTPUT ARGS...: starts the program, waits until its window has
# been shown for a while, takes the screen and ends the program.
shot() {
    local program=$1 picture=$2
    shift 2
    wine "$build/bin/$program.exe" "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 25
    import -window root "$picture"
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$picture written"
}

# Mailmend looks for Thunderbird's profiles.ini in %APPDATA%\Thunderbird.
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
appdata_unix=$(winepath -u "$appdata" 2>/dev/null)
mkdir -p "$appdata_unix"
cp -r demo/data/mail "$appdata_unix/Thunderbird"
shot mailmend docs/windows-mailmend.png

cp demo/data/gz/vaultkeep-plain.gz "$WINEPREFIX/drive_c/vaultkeep-plain.gz"
shot packprobe docs/windows-packprobe.png 'C:\vaultkeep-plain.gz'
