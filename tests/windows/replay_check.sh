#!/usr/bin/env bash
# Under Wine, from scripts/windows-test.sh: windows_exe linux_program. --verify plays the
# replay again in a child of the program; the program, its folder, the replay and the
# player's folder all have names that are not ASCII (a user called 山田 has such a profile),
# and the check must still find the program, hand the child its arguments and read its log.
set -euo pipefail
exe="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
folder="$scratch/山田のゲーム"
mkdir -p "$folder/データ"
cp "$exe" "$root/build/windows/host/qx2.pi" "$folder/"

failed=0
fail() {
  echo "replay_check: $*" >&2
  failed=1
}
(cd "$folder" && wine "$folder/pemi2.exe" --headless --data-dir=データ \
  --input="$root/tests/data/replays/random_2.txt" --make-replay=遊んだ.pemi2replay \
  >/dev/null 2>"$scratch/made.txt") || fail "no replay was made: $(cat "$scratch/made.txt")"
if (cd "$folder" && wine "$folder/pemi2.exe" --verify=遊んだ.pemi2replay \
  >"$scratch/verdict.txt" 2>&1); then
  grep -q '^verified: ' "$scratch/verdict.txt" ||
    fail "the check passed without saying so: $(cat "$scratch/verdict.txt")"
else
  fail "the replay did not verify: $(cat "$scratch/verdict.txt")"
fi
# A replay that claims another score is refused, by the same child.
sed 's/^#replay score .*/#replay score 99999/' "$folder/遊んだ.pemi2replay" >"$folder/偽.pemi2replay"
if (cd "$folder" && wine "$folder/pemi2.exe" --verify=偽.pemi2replay >"$scratch/forged.txt" 2>&1); then
  fail "a forged score verified: $(cat "$scratch/forged.txt")"
fi
grep -q 'score' "$scratch/forged.txt" || fail "the refusal does not name the score: $(cat "$scratch/forged.txt")"
exit "$failed"
