#!/usr/bin/env bash
# Builds the Windows packages into build/package-windows/: pemi2-<version>-windows-x64.zip (a
# folder to unpack and play from: pemi2.exe and pemi2-pi.exe, built static so no DLL goes
# beside them, our title picture, a player's README in English and one in Japanese and the
# copyright, as text with CR LF) and pemi2-<version>-windows-x64-setup.exe, a per-user NSIS installer with a Start-menu
# entry and an uninstaller that leaves the player's best score alone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/windows-test.sh --build-only
build="$root/build/windows"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
out="$root/build/package-windows"
stage="$out/pemi2-$version-windows-x64"
rm -rf "$out"
mkdir -p "$stage"
cp "$build/host/pemi2.exe" "$build/tools/pemi2_pi/pemi2-pi.exe" "$build/host/qx2.pi" "$stage/"
x86_64-w64-mingw32-strip "$stage/pemi2.exe" "$stage/pemi2-pi.exe"
crlf() { sed 's/$/\r/' "$1" >"$2"; }
sed "s/@PROJECT_VERSION@/$version/" packaging/windows/README.txt.in >"$out/README.txt"
crlf "$out/README.txt" "$stage/README.txt"
crlf packaging/copyright "$stage/COPYRIGHT.txt"
# The Japanese README starts with UTF-8's byte-order mark: without it Notepad may take the
# text for the system's legacy code page and show it garbled.
{
  printf '\xEF\xBB\xBF'
  sed "s/@PROJECT_VERSION@/$version/; s/\$/\r/" packaging/windows/README-ja.txt.in
} >"$stage/README-ja.txt"
zip="$out/pemi2-$version-windows-x64.zip"
(cd "$out" && rm -f "$zip" && TZ=UTC zip -q -X -r "$zip" "$(basename "$stage")")

cp "$build/host/desktop/windows/pemi2.ico" "$stage/pemi2.ico"
setup="$out/pemi2-$version-windows-x64-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUT="$setup" packaging/windows/pemi2.nsi
rm "$stage/pemi2.ico" "$out/README.txt"
echo "$(stat -c %s "$zip") bytes: $zip"
echo "$(stat -c %s "$setup") bytes: $setup"
