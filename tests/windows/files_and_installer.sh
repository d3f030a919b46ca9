#!/usr/bin/env bash
# Under Wine, from scripts/windows-test.sh: windows_exe linux_program. A non-ASCII game
# folder and a folder in the score file's place are handled as the Linux build handles them
# (same frame log, text and status); the installer installs per user with a Start-menu entry,
# and its uninstaller removes the program but leaves the player's best score.
set -euo pipefail
exe="$1"
linux="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "files_and_installer: $*" >&2
  failed=1
}

# play <program> <side> <setup>: a recorded game in a fresh folder; the setup makes the game
# folder's contents. Status, log and screen text land beside it.
play() {
  local program="$1" side="$2" setup="$3"
  local folder="$scratch/$side/山田のゲーム"
  mkdir -p "$folder"
  (cd "$folder" && eval "$setup")
  set +e
  (cd "$scratch/$side" && $program --headless --data-dir="山田のゲーム" \
    --input="$root/tests/data/replays/five_rounds.txt" --frame-log=log.jsonl >screen.txt 2>/dev/null)
  echo $? >"$scratch/$side/status"
  set -e
}
for setup in ":" "mkdir PEMI2.DAT"; do
  rm -rf "$scratch/linux" "$scratch/windows"
  play "$linux" linux "$setup"
  play "wine $exe" windows "$setup"
  for file in status log.jsonl screen.txt; do
    cmp -s "$scratch/linux/$file" "$scratch/windows/$file" ||
      fail "with '$setup' in a non-ASCII folder, $file differs from the Linux build's"
  done
  if [[ "$setup" == ":" ]]; then
    cmp -s "$scratch/linux/山田のゲーム/PEMI2.DAT" "$scratch/windows/山田のゲーム/PEMI2.DAT" ||
      fail "the best score saved in a non-ASCII folder differs from the Linux build's"
  fi
done

"$root/scripts/package-windows.sh" >/dev/null
setup="$(ls "$root"/build/package-windows/pemi2-*-windows-x64-setup.exe)"
wine "$setup" /S
wineserver -w
programs="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/Programs/pemi2"
[[ -d "$programs" ]] || programs="$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -path '*AppData/Local/Programs/pemi2' | head -1)"
installed=(pemi2.exe pemi2-pi.exe qx2.pi README.txt README-ja.txt COPYRIGHT.txt uninstall.exe)
for file in "${installed[@]}"; do
  [[ -f "$programs/$file" ]] || fail "the installer did not install $file"
done
zip="$(ls "$root"/build/package-windows/pemi2-*-windows-x64.zip)"
unzip -Z1 "$zip" | grep -q '/README-ja\.txt$' || fail "the zip holds no README-ja.txt"
# The READMEs as Notepad reads them: every line ends in CR LF; the Japanese one is UTF-8 with
# a byte-order mark and holds Japanese; each names the other.
for text in README.txt README-ja.txt COPYRIGHT.txt; do
  ! grep -qv $'\r$' "$programs/$text" && [[ "$(tail -c 2 "$programs/$text" | od -An -tx1)" == " 0d 0a" ]] ||
    fail "$text has a line that does not end in CR LF"
done
[[ "$(head -c 3 "$programs/README-ja.txt" | od -An -tx1)" == " ef bb bf" ]] ||
  fail "README-ja.txt does not start with UTF-8's byte-order mark"
iconv -f UTF-8 -t UTF-8 "$programs/README-ja.txt" >/dev/null 2>&1 &&
  grep -q 'ゲーム' "$programs/README-ja.txt" || fail "README-ja.txt holds no Japanese UTF-8"
grep -q 'README-ja\.txt' "$programs/README.txt" || fail "README.txt does not say where the Japanese one is"
grep -q 'README\.txt' "$programs/README-ja.txt" || fail "README-ja.txt does not say where the English one is"
[[ -n "$(find "$WINEPREFIX/drive_c/users" -name 'PEMIROKU 2.lnk')" ]] || fail "no Start-menu entry"
wine "$programs/pemi2.exe" --version | grep -q '^pemi2 ' || fail "the installed pemi2.exe does not run"
echo 17 >"$programs/PEMI2.DAT"
wine "$programs/uninstall.exe" /S
for _ in $(seq 50); do [[ -f "$programs/pemi2.exe" ]] || break; sleep 0.2; done
wineserver -w
for file in "${installed[@]}"; do
  [[ ! -f "$programs/$file" ]] || fail "the uninstaller left $file"
done
[[ "$(cat "$programs/PEMI2.DAT" 2>/dev/null)" == 17 ]] || fail "the uninstaller took the best score"
rm -rf "$programs"
exit "$failed"
