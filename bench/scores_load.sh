#!/usr/bin/env bash
# The score server under load: for each worker count, a release pemi2-scores on a scratch
# SQLite database, driven by scores_load (N clients submitting G games made by the real
# pemi2 while readers fetch the tables). Prints scores_load's figures for each.
#
#   bench/scores_load.sh [--workers "1 2 4 8"] [--games 10000] [--clients 16] [--build DIR]
#
# Defaults: the release build (build/release), 10,000 games, 16 clients. Runs at nice 19.
# Every worker count's server serves one database, so that the day's clock, and with it the
# replays and what their checks cost, are the same for each (the tables grow by G each time).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
workers="1 2 4 8"
games=10000
clients=16
while [[ $# -gt 0 ]]; do
  case "$1" in
    --workers) workers="$2"; shift 2 ;;
    --games) games="$2"; shift 2 ;;
    --clients) clients="$2"; shift 2 ;;
    --build) build="$(realpath "$2")"; shift 2 ;;
    *) echo "scores_load.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for program in scores/pemi2-scores host/pemi2 bench/scores_load; do
  [[ -x "$build/$program" ]] || { echo "scores_load.sh: no $build/$program (build it first)" >&2; exit 2; }
done

scratch="$(mktemp -d)"
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

for count in $workers; do
  rm -f "$scratch/out"
  nice -n 19 "$build/scores/pemi2-scores" --listen=127.0.0.1:0 --db="$scratch/scores.db" \
    --workers="$count" --address-rate=1000000000 --key-rate=1000000000 >"$scratch/out" \
    2>"$scratch/log" &
  server=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$scratch/out" 2>/dev/null && break
    sleep 0.1
  done
  url="$(sed -n 's/^listening on //p' "$scratch/out")"
  [[ -n "$url" ]] || { echo "scores_load.sh: the server did not start: $(cat "$scratch/log")" >&2; exit 1; }
  echo "== $count verification workers, $games games, $clients clients"
  nice -n 19 "$build/bench/scores_load" --url="$url" --pid="$server" --pemi2="$build/host/pemi2" \
    --games="$games" --clients="$clients" || echo "(not every game was judged)"
  kill "$server" && wait "$server" || true
  server=""
done
