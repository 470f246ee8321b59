#!/usr/bin/env bash
# Installs Mendprobe-*-win64-setup.exe silently under Wine into a fresh Wine
# prefix, runs both programs from the installed folder (Mailmend's help in
# German), uninstalls silently and checks that the prefix's files and its
# HKLM\Software registry branch are as they were before the installation.
#   test-installer.sh FOLDER_WITH_THE_INSTALLER
set -euo pipefail
setup=$(ls "$1"/Mendprobe-*-win64-setup.exe)
version=$(basename "$setup" | sed 's/^Mendprobe-\(.*\)-win64-setup\.exe$/\1/')
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/mendprobe-wine.XXXXXX)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
    if "${@:2}"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        failures=$((failures + 1))
    fi
}
snapshot() {  # the prefix's files and HKLM\Software, without Wine's own churn
    wineserver -w
    (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print | sort) >"$WINEPREFIX/$1.files"
    wine reg export 'HKLM\Software' "C:\\$1.reg" >/dev/null 2>&1
    wineserver -w
    iconv -f UTF-16LE -t UTF-8 "$WINEPREFIX/drive_c/$1.reg" | tr -d '\r' |
        grep -v '^#time=' >"$WINEPREFIX/$1.registry"
    rm -f "$WINEPREFIX/drive_c/$1.reg"
}

wine wineboot --init >/dev/null 2>&1
snapshot before

wine "$setup" /S
wineserver -w
dir="$WINEPREFIX/drive_c/Program Files/Mendprobe"
win_dir='C:\Program Files\Mendprobe'
check "installed into $win_dir" test -f "$dir/mailmend.exe" -a -f "$dir/packprobe.exe" -a -f "$dir/uninstall.exe"
check "Windows platform plugin installed" test -f "$dir/platforms/qwindows.dll"
check "German and French catalogues installed" \
    test -f "$dir/locale/de/LC_MESSAGES/default.mo" -a -f "$dir/locale/fr/LC_MESSAGES/default.mo"
check "Start menu entries for both programs" \
    test -n "$(find "$WINEPREFIX/drive_c" -name Mailmend.lnk)" -a -n "$(find "$WINEPREFIX/drive_c" -name Packprobe.lnk)"
check "Packprobe offered for .gze files" \
    wine reg query 'HKLM\Software\Classes\.gze\OpenWithProgids' /v Mendprobe.Packprobe.gz

version_out=$(wine "$win_dir\\packprobe.exe" --version 2>&1 | tr -d '\r')
echo "$version_out" | sed 's/^/  packprobe --version: /'
check "packprobe --version names $version" grep -q "^packprobe $version\$" <<<"$version_out"
help_out=$(wine "$win_dir\\mailmend.exe" -lang:de --help 2>&1 | tr -d '\r')
echo "$help_out" | head -n 3 | sed 's/^/  mailmend -lang:de --help: /'
check "mailmend -lang:de --help in German" grep -q '^Aufruf:' <<<"$help_out"

wine "$win_dir\\uninstall.exe" /S
# The uninstaller copies itself away and goes on after this command ends.
sleep 2
wineserver -w
snapshot after
check "nothing left in the prefix's files" diff <(grep -v -e '/before\.' "$WINEPREFIX/before.files") \
    <(grep -v -e '/before\.' -e '/after\.' "$WINEPREFIX/after.files")
check "nothing left in HKLM\\Software" diff "$WINEPREFIX/before.registry" "$WINEPREFIX/after.registry"

if [ $failures -ne 0 ]; then
    echo "Installer test: $failures check(s) failed"
    exit 1
fi
echo "Installer test passed"
