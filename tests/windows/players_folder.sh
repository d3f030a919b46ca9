#!/usr/bin/env bash
# Under Wine, from scripts/windows-test.sh: windows_exe linux_program. Started from its own
# folder, as a double-click in an unzipped zip starts it (that folder ships qx2.pi), the
# window keeps the player's data in Saved Games\pemi2, never beside the program. A best score
# an earlier version left beside the program is taken over once, said, and left in place.
set -euo pipefail
exe="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d)"
unzipped="$scratch/pemi2-windows-x64"
mkdir -p "$unzipped/replays"
cp "$exe" "$root/build/windows/host/qx2.pi" "$unzipped/"
printf '4567.000000' >"$unzipped/PEMI2.DAT"
printf '#replay format 1\n' >"$unzipped/replays/best.pemi2replay"
printf '0 0 0 0\n' >"$unzipped/in.txt"
# The player's folder as Wine has it; one that is there already is set aside meanwhile.
# Asked once the Wine server of an earlier check has gone: one still ending can leave the
# answer empty, so it is asked a few times before the check gives up with that reason.
wineserver -w
profile=""
for _ in 1 2 3 4 5; do
  windows_profile="$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')" || true
  [[ -n "$windows_profile" ]] && profile="$(winepath -u "$windows_profile" 2>/dev/null)" || true
  [[ -n "$profile" ]] && break
  wineserver -w
done
if [[ -z "$profile" ]]; then
  echo "players_folder: Wine did not say where the user's profile is" >&2
  exit 1
fi
saved="$profile/Saved Games/pemi2"
[[ ! -e "$saved" ]] || mv "$saved" "$scratch/kept"
put_back() {
  rm -rf "$saved"
  [[ ! -e "$scratch/kept" ]] || mv "$scratch/kept" "$saved"
  rm -rf "$scratch"
}
trap put_back EXIT
wineserver -w  # a server started without the X server below would refuse it the window

failed=0
fail() {
  echo "players_folder: $*" >&2
  failed=1
}
# The player's folder from what the window says: "pemi2: playing in C:\...\pemi2; ...".
said_folder() { sed -n 's/^pemi2: playing in \(.*\\pemi2\)\(;.*\)\{0,1\}\r\{0,1\}$/\1/p' "$1" | head -n 1; }
play() {  # stderr's file
  (cd "$unzipped" && xvfb-run -a -s "-screen 0 1024x768x24" \
    wine "$unzipped/pemi2.exe" --input=in.txt --until=30 >/dev/null 2>"$1") ||
    fail "the window did not run: $(cat "$1")"
}

play "$scratch/first.txt"
folder="$(said_folder "$scratch/first.txt")"
if [[ "$(winepath -u "$folder" 2>/dev/null)" != "$saved" ]]; then
  fail "the window does not play in Saved Games\pemi2: $(cat "$scratch/first.txt")"
else
  grep -q 'took over the best score 4567 kept beside the program' "$scratch/first.txt" ||
    fail "the earlier best score was not taken over, or not said: $(cat "$scratch/first.txt")"
  cmp -s "$unzipped/PEMI2.DAT" "$saved/PEMI2.DAT" || fail "the best score taken over differs"
  cmp -s "$unzipped/replays/best.pemi2replay" "$saved/replays/best.pemi2replay" ||
    fail "the best game's replay did not go with its score"
  [[ "$(cat "$unzipped/PEMI2.DAT")" == 4567.000000 ]] || fail "the old best score was not left"
  # Once only: the player's own folder has its best score now, whatever lies beside.
  printf '9999.000000' >"$unzipped/PEMI2.DAT"
  play "$scratch/second.txt"
  ! grep -q 'took over' "$scratch/second.txt" || fail "the best score was taken over again"
  [[ "$(cat "$saved/PEMI2.DAT")" == 4567.000000 ]] || fail "the player's best score was replaced"
fi
[[ "$(ls "$unzipped")" == "$(printf '%s\n' PEMI2.DAT in.txt pemi2.exe qx2.pi replays)" ]] ||
  fail "the window wrote beside the program: $(ls "$unzipped")"
exit "$failed"
