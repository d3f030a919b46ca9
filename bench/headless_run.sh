#!/usr/bin/env bash
# The whole program's speed: a headless run of a recorded game with the frame log off and
# on, in vertical blanks per second, and its peak memory (resident set).
#
#   bench/headless_run.sh [--binary PEMI2] [--replay SCRIPT] [--until V] [--runs N] [--cpu C]
#
# Defaults: build/release/host/pemi2, tests/data/replays/five_rounds.txt (five rounds, to the
# end of the game), 3 runs of each (the fastest is reported), no pinning. --cpu C pins the
# runs to core C with taskset; --until V ends each run at vblank V (a short smoke run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/build/release/host/pemi2"
replay="$root/tests/data/replays/five_rounds.txt"
until_arg=()
runs=3
pin=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --binary) binary="$(realpath "$2")"; shift 2 ;;
    --replay) replay="$(realpath "$2")"; shift 2 ;;
    --until) until_arg=("--until=$2"); shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --cpu) pin=(taskset -c "$2"); shift 2 ;;
    *) echo "headless_run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x "$binary" ]] || { echo "headless_run.sh: no program at $binary (build it first)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "headless_run.sh: needs /usr/bin/time (Debian package time)" >&2; exit 2; }

# The game reads and writes its files in the current directory: a scratch one.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# One run; sets seconds (wall clock) and peak_kib.
run_once() {
  rm -f PEMI2.DAT
  local start end
  start="$(date +%s%N)"
  /usr/bin/time -f "%M" -o rusage.txt "${pin[@]}" "$binary" --headless --data-dir=. "--input=$replay" \
    "${until_arg[@]}" "$@" >/dev/null
  end="$(date +%s%N)"
  seconds="$(awk -v ns="$((end - start))" 'BEGIN { printf "%.3f", ns / 1e9 }')"
  peak_kib="$(tail -n 1 rusage.txt)"
}

# The fastest of the runs; sets best_seconds and best_peak_kib.
measure() {
  best_seconds=""
  best_peak_kib=""
  for ((i = 0; i < runs; ++i)); do
    run_once "$@"
    if [[ -z "$best_seconds" ]] || awk -v a="$seconds" -v b="$best_seconds" 'BEGIN { exit !(a < b) }'; then
      best_seconds="$seconds"
    fi
    if [[ -z "$best_peak_kib" || "$peak_kib" -gt "$best_peak_kib" ]]; then best_peak_kib="$peak_kib"; fi
  done
}

measure --frame-log=frames.jsonl
on_seconds="$best_seconds"
on_peak="$best_peak_kib"
log_bytes="$(stat -c %s frames.jsonl)"
# The log's last line says where and why the run ended.
ending="$(tail -n 1 frames.jsonl)"
vblanks="$(sed -E 's/.*"v":([0-9]+).*/\1/' <<<"$ending")"
why="$(sed -E 's/.*"end":"([a-z]+)".*/\1/' <<<"$ending")"
measure
off_seconds="$best_seconds"
off_peak="$best_peak_kib"

rate() { awk -v v="$vblanks" -v s="$1" 'BEGIN { printf "%.0f", (s > 0 ? v / s : 0) }'; }
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "game: $(basename "$replay"), $vblanks vblanks (ended: $why), fastest of $runs runs${pin:+, pinned with ${pin[*]}}"
echo "frame log off: $off_seconds s, $(rate "$off_seconds") vblanks/s, peak memory $off_peak KiB"
echo "frame log on:  $on_seconds s, $(rate "$on_seconds") vblanks/s, peak memory $on_peak KiB, log $log_bytes bytes"
