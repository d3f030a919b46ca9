#!/usr/bin/env bash
# Builds the Debian package from the release preset into build/package/, checks it with
# lintian, desktop-file-validate, appstreamcli and man (the Japanese manual pages and README
# too), unpacks it into a scratch root and
# plays the installed game there from an empty folder: it must run in its own folder under
# XDG_DATA_HOME, read the installed title picture in place (no copy there), keep its best score
# there, write nothing into HOME, and replay a recorded game as the built program does. Last, the same tree installed by
# `cmake --install` into another prefix must run from there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh --package
out="$root/build/package"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# The score server's package serves the game page: built first, for the browser.
scripts/web.sh >/dev/null
# Debian's build flags (hardening included), the prefix /usr: the files land in Debian's places.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset release -B "$out" -DCMAKE_INSTALL_PREFIX=/usr \
  -DPEMI2_BUILD_TESTS=OFF -DPEMI2_BUILD_BENCH=OFF -DPEMI2_SCORES_PAGE="$root/build/web" \
  "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$out" -j "$("$root/scripts/jobs.sh")"
rm -f "$out"/pemi2_*.deb "$out"/pemi2-scores_*.deb
(cd "$out" && cpack -G DEB -B "$out" >/dev/null)
# The one NAME_*.deb that cpack made: listed, checked by lintian (its errors and warnings
# fail; one the layout raises on purpose is overridden in the package, with why) and unpacked
# into ROOT. `made` is its path.
take_package() {  # NAME ROOT
  local found=("$out/$1"_*.deb)
  [[ ${#found[@]} -eq 1 && -f "${found[0]}" ]] || fail "cpack made no single $1_*.deb in $out"
  made="${found[0]}"
  echo "Built $made"
  dpkg-deb -c "$made" | awk '{print $6}'
  lintian --fail-on error,warning --display-level '>=warning' --tag-display-limit 0 "$made" ||
    fail "lintian found errors or warnings in $made"
  dpkg -x "$made" "$2"
}

root_x="$scratch/root"
take_package pemi2 "$root_x"
deb="$made"
desktop-file-validate "$root_x"/usr/share/applications/*.desktop
entry="$(echo "$root_x"/usr/share/applications/*.desktop)"
grep -qx 'Exec=/usr/games/pemi2' "$entry" || fail "the desktop entry does not run /usr/games/pemi2"
grep -qx "StartupWMClass=$(basename "$entry" .desktop)" "$entry" ||
  fail "the desktop entry's StartupWMClass is not its own name"
# A Japanese desktop names and describes the game in Japanese, from po/ja.po.
for key in GenericName Comment Keywords; do
  grep -q "^$key\[ja\]=" "$entry" || fail "the desktop entry has no Japanese $key"
done
metainfo="$(echo "$root_x"/usr/share/metainfo/*.metainfo.xml)"
[[ "$(grep -c 'xml:lang="ja"' "$metainfo")" -ge 4 ]] ||
  fail "the metainfo lacks its Japanese summary and description"
# The player's README, not the developers', in English and in Japanese, each naming the other.
doc="$root_x/usr/share/doc/pemi2"
grep -q '^How to play' "$doc/README" || fail "the package does not install the player's README"
grep -q '^遊び方' "$doc/README.ja" || fail "the package does not install the player's README in Japanese"
grep -q 'README\.ja' "$doc/README" || fail "the README does not say where the Japanese one is"
grep -q '英語版は.*README です' "$doc/README.ja" || fail "README.ja does not say where the English one is"
appstreamcli validate --no-net --pedantic "$root_x"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net --pedantic \
    "$root_x"/usr/share/metainfo/*.metainfo.xml 2>&1)"
for page in "$root_x"/usr/share/man/man*/*; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [[ -z "$warnings" ]] || fail "man -l ${page#"$root_x"}: $warnings"
done
# The Japanese pages beside the English ones, where man looks under a Japanese locale; they
# render there without a warning, in Japanese, with the version and the date the English
# pages have.
heading() { zcat "$1" | grep '^\.TH' | awk '{print $3, $4, $5}' | tr -d '"'; }
for page in "6 pemi2" "1 pemi2-pi"; do
  read -r section name <<<"$page"
  en="$root_x/usr/share/man/man$section/$name.$section.gz"
  ja="$root_x/usr/share/man/ja/man$section/$name.$section.gz"
  found="$(MANPATH="$root_x/usr/share/man" LC_ALL=ja_JP.UTF-8 man -w "$section" "$name" 2>&1 || true)"
  [[ "$found" == "$ja" ]] || fail "man under a Japanese locale finds $name($section) at '$found', not $ja"
  warnings="$(LC_ALL=ja_JP.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$ja" 2>&1 >/dev/null)"
  [[ -z "$warnings" ]] || fail "man -l ${ja#"$root_x"}: $warnings"
  LC_ALL=ja_JP.UTF-8 MANWIDTH=80 man -l "$ja" 2>/dev/null | grep -q '^名前' ||
    fail "${ja#"$root_x"} is not in Japanese"
  [[ "$(heading "$ja")" == "$(heading "$en")" ]] ||
    fail "${ja#"$root_x"} is headed '$(heading "$ja")', the English page '$(heading "$en")'"
done

# Every option that a program's --help names, its man page names too.
names_options_of() {  # PAGE HELP-TEXT
  local page="$1" text option
  text="$(zcat "$page" | sed 's/\\-/-/g')"
  for option in $(grep -oE -- '(^|[][ ,])--?[a-z][a-z-]*' <<<"$2" | tr -d '][ ,'); do
    grep -qF -- "$option" <<<"$text" || fail "${page##*/} does not name $option, which --help lists"
  done
}
man_dir="$root_x/usr/share/man"
for lang in "" ja/; do
  names_options_of "$man_dir/${lang}man6/pemi2.6.gz" "$("$root_x/usr/games/pemi2" --help)"
  for command in "" info decode encode; do
    names_options_of "$man_dir/${lang}man1/pemi2-pi.1.gz" "$("$root_x/usr/bin/pemi2-pi" $command --help)"
  done
done

# The installed game, started by name from an empty folder in a window (on a private X server):
# it plays in its own folder under XDG_DATA_HOME and says so once, and shows the installed
# title picture read where it is installed: its title is the installed program's beside a
# copy of that picture, and its folder holds no copy. A headless run plays where it is started.
game="$root_x/usr/games/pemi2"
mkdir -p "$scratch/home" "$scratch/run"
run() {
  (cd "$scratch/run" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$scratch/home" \
    XDG_DATA_HOME="$scratch/data" "$game" "$@")
}
window() {
  (cd "$scratch/run" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$scratch/home" \
    XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$game" "$@")
}
data="$scratch/data/pemi2"
beside="$scratch/beside"  # a copy of the installed picture, to play beside
mkdir "$beside" && cp "$root_x/usr/share/games/pemi2/qx2.pi" "$beside/"
title=(--time=946684800 --until=200)
window "${title[@]}" --frame-log="$scratch/window.jsonl" >/dev/null 2>"$scratch/err" ||
  fail "the installed pemi2 did not play in a window: $(cat "$scratch/err")"
[[ "$(head -n 1 "$scratch/err")" == "pemi2: playing in $data" ]] ||
  fail "the installed pemi2 did not say once where it plays: $(cat "$scratch/err")"
[[ -z "$(ls -A "$data")" ]] || fail "the window run wrote into $data: $(ls -A "$data")"
run --headless --data-dir="$beside" "${title[@]}" --frame-log="$scratch/beside.jsonl" \
  >/dev/null 2>&1 || fail "the installed pemi2 did not play beside its picture"
! grep -q 'not found' "$scratch/window.jsonl" &&
  cmp -s "$scratch/window.jsonl" "$scratch/beside.jsonl" ||
  fail "the window did not show the installed title picture"
run --headless --until=200 --frame-log=log.jsonl >/dev/null 2>"$scratch/err" ||
  fail "the installed pemi2 failed: $(cat "$scratch/err")"
[[ "$(tail -n 1 "$scratch/run/log.jsonl")" == '{"end":"until","v":200}' ]] ||
  fail "the installed pemi2 did not run to vblank 200"
[[ ! -s "$scratch/err" && ! -e "$data/PEMI2.DAT" ]] ||
  fail "the installed pemi2 played headless elsewhere than where it started"

# A recorded game in that folder: the best score lands there and nothing else is written but
# the files the options name (a headless run plays with what the folder holds: no picture).
# Beside the installed picture, the recorded game's frame log is the built program's beside
# the build's own.
replays="$root/tests/data/replays"
rm -rf "$scratch/run" && mkdir "$scratch/run"
run --headless --data-dir="$data" --input="$replays/five_rounds.txt" --frame-log=log.jsonl \
  >/dev/null 2>&1
[[ -s "$data/PEMI2.DAT" ]] || fail "the best score did not land in $data"
[[ "$(ls -A "$scratch/run")" == log.jsonl ]] || fail "the installed pemi2 wrote into the folder it started in"
[[ -z "$(ls -A "$scratch/home")" ]] || fail "the installed pemi2 wrote into HOME"
[[ "$(ls -A "$data")" == PEMI2.DAT ]] ||
  fail "the installed pemi2 left more than its best score in $data: $(ls -A "$data")"
rm -rf "$scratch/run" && mkdir "$scratch/run"
run --headless --data-dir="$beside" --input="$replays/five_rounds.txt" --frame-log=log.jsonl \
  >/dev/null 2>&1
mkdir "$scratch/built" && cp "$out/splash/qx2.pi" "$scratch/built/"
(cd "$scratch/built" && "$out/host/pemi2" --headless --input="$replays/five_rounds.txt" \
  --frame-log=log.jsonl >/dev/null)
cmp -s "$scratch/run/log.jsonl" "$scratch/built/log.jsonl" ||
  fail "the installed pemi2 does not play five_rounds as the built one"

# The same game as the tests know: without a title picture (--data-dir names a bare folder),
# the recorded game gives the frame log its digest names. gzip keeps the zlib CRC-32 of what
# it compressed in its last eight bytes.
rm -rf "$scratch/run" && mkdir "$scratch/run"
run --headless --data-dir="$scratch/bare" --input="$replays/five_rounds.txt" \
  --frame-log=log.jsonl >/dev/null 2>&1
crc="$(gzip -c "$scratch/run/log.jsonl" | tail -c 8 | od -An -N4 -tx4 | tr -d ' ')"
want="$(sed -n 's/^log-crc //p' "$replays/five_rounds.digest")"
[[ "$crc" == "$want" ]] || fail "the installed pemi2 replays five_rounds to log CRC $crc, not $want"
# The same tree installed by CMake into another prefix runs from there too, and finds its
# title picture there, in place.
cmake --install "$out" --prefix "$scratch/prefix" >/dev/null
rm -rf "$scratch/run" "$scratch/data" "$beside" && mkdir "$scratch/run" "$beside"
cp "$scratch/prefix/share/games/pemi2/qx2.pi" "$beside/"
game="$scratch/prefix/games/pemi2"
window "${title[@]}" --frame-log="$scratch/window.jsonl" >/dev/null 2>&1 ||
  fail "pemi2 installed into another prefix did not play in a window"
grep -qxF "Exec=$game" "$scratch"/prefix/share/applications/*.desktop ||
  fail "the desktop entry installed into another prefix does not run $game"
run --headless --data-dir="$beside" "${title[@]}" --frame-log="$scratch/beside.jsonl" \
  >/dev/null 2>&1 || fail "pemi2 installed into another prefix did not play beside its picture"
[[ -z "$(ls -A "$data")" ]] && ! grep -q 'not found' "$scratch/window.jsonl" &&
  cmp -s "$scratch/window.jsonl" "$scratch/beside.jsonl" ||
  fail "pemi2 installed into another prefix did not show its title picture from there"

# The score server's package: validated, unpacked into a root of its own and run from there.
# It answers its API, its tables and the game page, and verifies a game that the installed
# game played in one of its runs, with the checker and the title picture it installs.
scores_root="$scratch/scores-root"
take_package pemi2-scores "$scores_root"
scores_deb="$made"
unit="$scores_root/lib/systemd/system/pemi2-scores.service"
grep -q '^ExecStart=/usr/bin/pemi2-scores ' "$unit" || fail "the unit does not run /usr/bin/pemi2-scores"
# Its syntax and options as systemd reads them, from a copy that runs the unpacked program.
mkdir "$scratch/unit"
sed "s|^ExecStart=/usr/bin/pemi2-scores|ExecStart=$scores_root/usr/bin/pemi2-scores|" "$unit" \
  >"$scratch/unit/pemi2-scores.service"
verified="$(systemd-analyze verify --man=no "$scratch/unit/pemi2-scores.service" 2>&1)" ||
  fail "systemd-analyze verify: $verified"
[[ -z "$verified" ]] || fail "systemd-analyze verify: $verified"
for page in "$scores_root"/usr/share/man/man*/*; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [[ -z "$warnings" ]] || fail "man -l ${page#"$scores_root"}: $warnings"
done
server="$scores_root/usr/bin/pemi2-scores"
names_options_of "$scores_root/usr/share/man/man1/pemi2-scores.1.gz" "$("$server" --help)"
"$server" --db="$scratch/scores.db" --listen=127.0.0.1:0 >"$scratch/listening" \
  2>"$scratch/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
address=""
for _ in $(seq 300); do  # 30 s at most
  address="$(sed -n 's/^listening on //p' "$scratch/listening")"
  [[ -n "$address" ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$address" ]] || fail "the installed pemi2-scores did not listen: $(cat "$scratch/server.log")"
ask() { curl -sS --max-time 30 "$@"; }
ask "$address/api/v1/info" | grep -q '"server":"pemi2-scores"' ||
  fail "the installed server does not answer /api/v1/info"
ask "$address/play/" | grep -q '<html' || fail "the installed server does not serve the game page"
ask "$address/" | grep -q '<html' || fail "the installed server does not serve its tables"
key="$(head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=')"
dealt="$(ask -H 'Content-Type: application/json' \
  -d "{\"kind\":\"free\",\"name\":\"packager\",\"key\":\"$key\"}" "$address/api/v1/runs")"
run_id="$(sed -n 's/.*"run":"\([A-Za-z0-9_-]*\)".*/\1/p' <<<"$dealt")"
clock="$(sed -n 's/.*"time":\([0-9]*\).*/\1/p' <<<"$dealt")"
[[ -n "$run_id" && -n "$clock" ]] || fail "the installed server dealt no run: $dealt"
rm -rf "$scratch/ranked" && mkdir "$scratch/ranked" && cp "$root_x/usr/share/games/pemi2/qx2.pi" "$scratch/ranked/"
printf '600 0 0 1\n601 0 0 0\n30000 0 0 2\n' >"$scratch/ranked/in.txt"
(cd "$scratch/ranked" && "$root_x/usr/games/pemi2" --headless --time="$clock" --input=in.txt \
  --make-replay=game.pemi2replay >/dev/null 2>&1) || fail "the installed pemi2 made no replay"
# As if the game had been played in real time since the run was dealt.
sqlite3 "$scratch/scores.db" "UPDATE runs SET dealt_at = dealt_at - 3600 WHERE id = '$run_id'"
python3 -c 'import json, sys; print(json.dumps({"name": "packager", "key": sys.argv[1], "replay": open(sys.argv[2]).read()}))' \
  "$key" "$scratch/ranked/game.pemi2replay" >"$scratch/ranked/body.json"
sent="$(ask -H 'Content-Type: application/json' --data-binary @"$scratch/ranked/body.json" \
  "$address/api/v1/runs/$run_id/games")"
game_id="$(sed -n 's/.*"game":"\([A-Za-z0-9_-]*\)".*/\1/p' <<<"$sent")"
[[ -n "$game_id" ]] || fail "the installed server took no game: $sent"
status=""
for _ in $(seq 120); do  # a minute at most
  status="$(ask "$address/api/v1/games/$game_id")"
  grep -q '"status":"queued"' <<<"$status" || break
  sleep 0.5
done
grep -q '"status":"verified"' <<<"$status" ||
  fail "the installed server did not verify the installed game's replay: $status $(cat "$scratch/server.log")"
kill "$server_pid"
wait "$server_pid" || fail "the installed server did not end cleanly on SIGTERM"
echo "The packages install, validate and play: $deb, $scores_deb"
