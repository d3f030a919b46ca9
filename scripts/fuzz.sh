#!/usr/bin/env bash
# Fuzzes with libFuzzer under AddressSanitizer and UBSan (clang). Targets: pi_decoder (the Pi
# decoder and the kit's loader), input_script, console, score_file; "all" runs them side by
# side and fails when any of them finds something.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS] [BUILD_DIR]   fuzz for SECONDS (default 60)
#   scripts/fuzz.sh merge TARGET [BUILD_DIR]             minimise into fuzz/corpus/TARGET
#
# TARGET defaults to pi_decoder, BUILD_DIR to build/fuzz in the source tree. A run configures
# the "fuzz" preset, builds the target and fuzzes a scratch corpus (BUILD_DIR/corpus/TARGET)
# seeded from the committed corpus (and, for pi_decoder, the sample images in
# tests/data/pi-samples); the committed corpus is only rewritten by "merge". Findings, also
# those of a merge, land in BUILD_DIR/artifacts/TARGET/, never in the source tree; replay one
# with  BUILD_DIR/fuzz/TARGET_fuzz BUILD_DIR/artifacts/TARGET/crash-...
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
targets=(pi_decoder input_script console score_file)
mode=run
if [[ "${1:-}" == merge ]]; then
  mode=merge
  shift
fi
target=pi_decoder
if [[ $# -gt 0 && ! "$1" =~ ^[0-9]+$ ]]; then
  target="$1"
  shift
fi
seconds=60
if [[ $mode == run && $# -gt 0 ]]; then
  seconds="$1"
  shift
fi
# Absolute, as the targets change directory while they run an input.
build="$(realpath -m "${1:-$root/build/fuzz}")"
if [[ $target != all && ! " ${targets[*]} " =~ " $target " ]]; then
  echo "fuzz.sh: no target '$target' (one of: ${targets[*]}, all)" >&2
  exit 2
fi
[[ $mode == merge && $target == all ]] && { echo "fuzz.sh: merge one target at a time" >&2; exit 2; }

# Inputs larger than this are not tried: the bugs are in the structure, not the size.
max_len() {
  case "$1" in
    pi_decoder | input_script) echo 4096 ;;
    console) echo 2048 ;;
    score_file) echo 1024 ;;
  esac
}

build_targets=()
for t in "${targets[@]}"; do
  [[ $target == all || $target == "$t" ]] && build_targets+=("${t}_fuzz")
done
cmake -S "$root" --preset fuzz -B "$build" > /dev/null
cmake --build "$build" -j "$("$root/scripts/jobs.sh")" --target "${build_targets[@]}" > /dev/null

run_one() {
  local t="$1"
  local committed="$root/fuzz/corpus/$t" scratch="$build/corpus/$t"
  local artifacts="$build/artifacts/$t" fuzzer="$build/fuzz/${t}_fuzz"
  mkdir -p "$scratch" "$artifacts" "$committed"
  local seeds=("$committed")
  # The sample directory also holds PNG and README files; they are harmless extra inputs.
  [[ $t == pi_decoder ]] && seeds+=("$root/tests/data/pi-samples")
  # The targets' scratch folders go under a TMPDIR of this run's own, removed here even when
  # a finding has stopped the target before it could clean up.
  local tmp status=0
  tmp="$(mktemp -d "$build/tmp-$t.XXXXXX")"
  TMPDIR="$tmp" "$fuzzer" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$scratch" "${seeds[@]}" || status=$?
  rm -rf "$tmp"
  return "$status"
}

if [[ $mode == merge ]]; then
  # Keep only small inputs that reach new edges (hit counts ignored): a few dozen files.
  committed="$root/fuzz/corpus/$target"
  fresh="$(mktemp -d)"
  mkdir -p "$committed" "$build/corpus/$target" "$build/artifacts/$target"
  "$build/fuzz/${target}_fuzz" -merge=1 -max_len=1024 -use_counters=0 -use_value_profile=0 \
    -artifact_prefix="$build/artifacts/$target/" "$fresh" "$committed" "$build/corpus/$target" \
    2> "$build/merge-$target.log"
  rm -f "$committed"/*
  cp "$fresh"/* "$committed"/
  rm -rf "$fresh"
  echo "corpus: $(ls "$committed" | wc -l) files in $committed"
  exit 0
fi

if [[ $target != all ]]; then
  run_one "$target"
  exit
fi
# All targets at once, each with its own log; any finding fails the whole run.
pids=()
for t in "${targets[@]}"; do
  run_one "$t" > "$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
done
for t in "${targets[@]}"; do
  echo "$t: $(grep -E '^stat::number_of_executed_units' "$build/fuzz-$t.log" | awk '{print $2}') runs"
done
if [[ ${#failed[@]} -gt 0 ]]; then
  for t in "${failed[@]}"; do
    echo "fuzz.sh: $t found something (log: $build/fuzz-$t.log):" >&2
    grep -E 'ERROR|SUMMARY|^[a-z_]+: |Test unit written' "$build/fuzz-$t.log" | head -20 >&2
  done
  exit 1
fi
