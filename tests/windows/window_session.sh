#!/usr/bin/env bash
# Under Wine, from scripts/windows-test.sh: windows_exe linux_program. pemi2.exe in a window
# on a private X server shows the title and then a game: the screen is read back (xwd) during
# the title and in play, and its colours are checked against what each shows (the title
# picture's many colours; in play the yellow disc and the cyan border). A script drives it, so
# it starts without the click a player gives, and it ends by itself at --until. The window
# reads its settings from %APPDATA%\pemi2\pemi2.conf: a damaged one there is told in one line.
set -euo pipefail
exe="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d)"
cp "$root/build/windows/host/qx2.pi" "$scratch/"
printf '0 0 0 0\n' >"$scratch/in.txt"
app_data="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)"
wineserver -w  # a server started without the X server below would refuse it the window
settings="$app_data/pemi2/pemi2.conf"
[[ ! -e "$settings" ]] || mv "$settings" "$scratch/kept.conf"
mkdir -p "$app_data/pemi2"
printf 'size = huge\n' >"$settings"
restore_settings() {
  rm -f "$settings"
  [[ ! -e "$scratch/kept.conf" ]] || mv "$scratch/kept.conf" "$settings"
  rm -rf "$scratch"
}
trap restore_settings EXIT

# The colours of a TrueColor screen dump, most frequent first: "rrggbb count" a line.
colours() {
  python3 - "$1" <<'PY'
import collections, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, height, bits, row_bytes, ncolors = h[0], h[4], h[5], h[11], h[12], h[19]
pixels, step = data[header_size + 12 * ncolors:], h[11] // 8
counts = collections.Counter()
for y in range(height):
    row = pixels[y * row_bytes:y * row_bytes + width * step]
    for x in range(0, len(row), step * 2):  # every other pixel is plenty
        counts[int.from_bytes(row[x:x + 3], 'little' if h[7] == 0 else 'big')] += 1
for colour, n in counts.most_common():
    print(f'{colour:06x} {n}')
PY
}

(cd "$scratch" && xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wine "$0" --data-dir=. --time=7 --input=in.txt --scale=1 --until=1100 \
    --frame-log=log.jsonl >/dev/null 2>err.txt &
  program=$!
  sleep 4; xwd -root -silent >title.xwd
  sleep 9; xwd -root -silent >play.xwd
  wait $program' "$exe")
failed=0
fail() {
  echo "window_session: $*" >&2
  failed=1
}
[[ "$(tail -n 1 "$scratch/log.jsonl")" == '{"end":"until","v":1100}' ]] ||
  fail "the window did not run to vblank 1100: $(tail -n 1 "$scratch/log.jsonl")"
grep -q 'pemi2\.conf.*size wants auto' "$scratch/err.txt" ||
  fail "the damaged settings file was not told of: $(cat "$scratch/err.txt")"
title="$(colours "$scratch/title.xwd")"
[[ "$(wc -l <<<"$title")" -ge 8 ]] || fail "the title showed $(wc -l <<<"$title") colours"
play="$(colours "$scratch/play.xwd")"
grep -q '^ffff00 ' <<<"$play" || fail "no yellow disc on the screen in play"
grep -q '^00ffff ' <<<"$play" || fail "no cyan border on the screen in play"
[[ $failed -eq 0 ]] && echo "window_session: the title and a game shown in a window" >&2
exit "$failed"
