#!/usr/bin/env bash
# Under Wine, from scripts/windows-test.sh: windows_exe linux_program. pemi2.exe in a window
# on a private X server shows the title and then a game: the screen is read back (xwd) during
# the title and in play, and its colours are checked against what each shows (the title
# picture's many colours; in play the yellow disc and the cyan border). A script drives it, so
# it starts without the click a player gives, and it ends by itself at --until. Each picture is
# read while the frame log says the window shows it, whatever the time Wine takes to start:
# the title picture held between its fades, then the game (the script holds the disc still,
# where this game lasts some 650 blanks); the log's blanks on either side of the read tell
# whether it was all taken there. The window reads its settings from %APPDATA%\pemi2\pemi2.conf:
# a damaged one there is told in one line.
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

# The frame log's stages, read as the run writes it (text rows carry over from the last line
# that has them): "wait STAGE LOG" waits until the window shows the stage (a minute at most,
# and not past the run's end) and prints the last blank; "held STAGE LOG FROM TO" says whether
# every blank from FROM to TO showed it, and if not what the log showed; "last LOG" prints the
# last blank. The title is held while its palette stands (ten blanks at least, not all one
# colour, before any score); the game is in play while the score shows and the results do
# not, from its tenth blank on.
cat >"$scratch/stages.py" <<'PY'
import json, os, sys, time

def frames(log):
    text, out = [''] * 25, []
    if not os.path.exists(log):  # before Wine has started the program
        return out
    with open(log) as lines:
        for line in lines:
            if not line.endswith('\n') or not line.startswith('{"v":'):
                continue
            frame = json.loads(line)
            text = frame.get('text', text)
            out.append((frame['v'], frame['palette'], text))
    return out

def stage(all_frames, at, name):
    v, palette, text = all_frames[at]
    if name == 'title':
        same = [f for f in all_frames[max(0, at - 9):at + 1] if f[1] == palette]
        return (len(same) == 10 and len(set(palette.split())) > 1 and
                not any('Score' in row for row in text))
    first = next((i for i, f in enumerate(all_frames) if 'Score' in ''.join(f[2])), None)
    return (first is not None and at >= first + 10 and 'Score' in ''.join(text) and
            'GAME OVER' not in text[8])

def told(all_frames, at=-1):
    if not all_frames:
        return 'no blank logged'
    v, palette, text = all_frames[at]
    rows = ''.join(f'\n  row {i}: {row}' for i, row in enumerate(text) if row)
    return f'at blank {v} the palette {palette}, the text:{rows or " none"}'

if sys.argv[1] == 'last':
    print(frames(sys.argv[2])[-1][0])
    sys.exit(0)
command, name, log = sys.argv[1:4]
if command == 'wait':
    give_up = time.monotonic() + 60
    while True:
        all_frames = frames(log)
        if all_frames and stage(all_frames, len(all_frames) - 1, name):
            print(all_frames[-1][0])
            sys.exit(0)
        ended = os.path.exists(log) and '"end"' in open(log).read()[-200:]
        if ended or time.monotonic() > give_up:
            print(f'no {name} shown {"in the run" if ended else "in a minute"}; '
                  f'{told(all_frames)}', file=sys.stderr)
            sys.exit(1)
        time.sleep(0.02)
first, last = int(sys.argv[4]), int(sys.argv[5])
all_frames = frames(log)
shown = [i for i, f in enumerate(all_frames) if first <= f[0] <= last]
other = next((i for i in shown if not stage(all_frames, i, name)), None)
if not shown or other is not None:
    print(f'the {name} was read from blank {first} to {last}, where the window showed more; '
          f'{told(all_frames, -1 if other is None else other)}', file=sys.stderr)
    sys.exit(1)
PY

# Each read: the last blank before it and the last after it, in reads.txt; a stage that never
# showed is told in stages.txt.
(cd "$scratch" && xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wine "$0" --data-dir=. --time=7 --input=in.txt --scale=1 --until=1100 \
    --frame-log=log.jsonl >/dev/null 2>err.txt &
  program=$!
  for stage in title play; do
    before="$(python3 stages.py wait "$stage" log.jsonl 2>>stages.txt)" || continue
    xwd -root -silent >"$stage.xwd"
    echo "$stage $before $(python3 stages.py last log.jsonl)" >>reads.txt
  done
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
[[ ! -s "$scratch/stages.txt" ]] || fail "$(cat "$scratch/stages.txt")"
read_while_shown() {  # stage
  local line
  line="$(grep "^$1 " "$scratch/reads.txt" 2>/dev/null)" || {
    fail "no $1 read"
    return 1
  }
  read -r _ before after <<<"$line"
  local told
  told="$(python3 "$scratch/stages.py" held "$1" "$scratch/log.jsonl" "$before" "$after" 2>&1)" || {
    fail "$told"
    return 1
  }
}
if read_while_shown title; then
  title="$(colours "$scratch/title.xwd")"
  [[ "$(wc -l <<<"$title")" -ge 8 ]] || fail "the title showed $(wc -l <<<"$title") colours"
fi
if read_while_shown play; then
  play="$(colours "$scratch/play.xwd")"
  grep -q '^ffff00 ' <<<"$play" || fail "no yellow disc on the screen in play"
  grep -q '^00ffff ' <<<"$play" || fail "no cyan border on the screen in play"
fi
[[ $failed -eq 0 ]] && echo "window_session: the title and a game shown in a window" >&2
exit "$failed"
