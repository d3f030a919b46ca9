#!/usr/bin/env bash
# Cross-builds the game for 64-bit Windows (scripts/windows-deps.sh first, cached under
# build/) and checks it under Debian's Wine: the score arithmetic is the x87 extended one, and
# every recorded game (tests/data/replays) gives the same frame log and screen text, byte for
# byte, as the Linux build, and the log CRC its digest names; a save killed at random moments
# leaves the old or the new file; the checks in tests/windows. Installs what it needs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$("$root/scripts/jobs.sh")"

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev nsis zip unzip
  xvfb xdotool x11-apps python3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  as_root=()
  [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The tools that run at build time, for this machine (shared with scripts/web.sh); the Linux
# program the Windows one is compared with.
cmake -S . -B build/font-tool -DPEMI2_BUILD_HOSTS=OFF -DPEMI2_BUILD_TESTS=OFF \
  -DPEMI2_BUILD_BENCH=OFF >/dev/null
cmake --build build/font-tool -j "$jobs" --target font_convert pemi2_splash icon_art >/dev/null
scripts/windows-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
exe="$root/build/windows/host/pemi2.exe"
[[ "${1:-}" == "--build-only" ]] && exit 0

linux="$root/build/release/host/pemi2"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target pemi2 >/dev/null

export WINEPREFIX="$root/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || true
wineserver -w

failures=0
fail() {
  echo "windows-test: $*" >&2
  failures=$((failures + 1))
}

wine "$root/build/windows/tests/extended_check.exe" || fail "the score's arithmetic differs"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
checked=0
for script in tests/data/replays/*.txt; do
  name="$(basename "$script" .txt)"
  for side in linux windows; do
    mkdir -p "$scratch/$name-$side/bare"
  done
  # Without a title picture, as the digests were made: --data-dir names a bare folder.
  (cd "$scratch/$name-linux" && "$linux" --headless --data-dir=bare --input="$root/$script" \
    --frame-log=log.jsonl >screen.txt 2>/dev/null)
  (cd "$scratch/$name-windows" && wine "$exe" --headless --data-dir=bare \
    --input="$root/$script" --frame-log=log.jsonl >screen.txt 2>/dev/null)
  cmp -s "$scratch/$name-linux/log.jsonl" "$scratch/$name-windows/log.jsonl" ||
    fail "$name: the frame log differs from the Linux build's"
  cmp -s "$scratch/$name-linux/screen.txt" "$scratch/$name-windows/screen.txt" ||
    fail "$name: the text left on the screen differs from the Linux build's"
  crc="$(gzip -c "$scratch/$name-windows/log.jsonl" | tail -c 8 | od -An -N4 -tx4 | tr -d ' ')"
  want="$(sed -n 's/^log-crc //p' "tests/data/replays/$name.digest")"
  [[ "$crc" == "$want" ]] || fail "$name: log CRC $crc, its digest says $want"
  checked=$((checked + 1))
done
echo "windows-test: $checked recorded games compared with the Linux build" >&2
# The best score's save as Windows' processes meet it: killed at random moments (a fixed
# seed), and several savers at once under the folder's lock.
for check in "kills 300 24" "race 4"; do
  folder="$(mktemp -d -p "$scratch")"
  (cd "$folder" && wine "$root/build/windows/tests/killed_save_check.exe" $check >&2) ||
    fail "the save under '$check' went wrong"
done
for check in "$root"/tests/windows/*.sh; do
  [[ -f "$check" ]] || continue
  "$check" "$exe" "$linux" || fail "$(basename "$check") failed"
done
wineserver -k || true
if [[ $failures -gt 0 ]]; then
  echo "windows-test: $failures failed" >&2
  exit 1
fi
echo "windows-test: passed" >&2
