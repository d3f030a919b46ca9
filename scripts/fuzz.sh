#!/usr/bin/env bash
# Fuzzes the Pi decoder with libFuzzer under AddressSanitizer and UBSan (clang).
#
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]   fuzz for SECONDS (default 60)
#   scripts/fuzz.sh merge [BUILD_DIR]       minimise what was found into fuzz/corpus/pi_decoder
#
# BUILD_DIR defaults to build/fuzz in the source tree. The run configures the "fuzz" preset,
# builds pi_decoder_fuzz and fuzzes a scratch corpus (BUILD_DIR/pi_decoder_corpus) seeded
# from the committed corpus and the sample images; the committed corpus is only rewritten by
# "merge". Crash inputs land in BUILD_DIR/artifacts/; replay one with
#   BUILD_DIR/fuzz/pi_decoder_fuzz BUILD_DIR/artifacts/crash-...
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
mode=run
if [[ "${1:-}" == merge ]]; then
  mode=merge
  shift
fi
seconds=60
if [[ $mode == run && $# -gt 0 ]]; then
  seconds="$1"
  shift
fi
build="${1:-$root/build/fuzz}"
committed="$root/fuzz/corpus/pi_decoder"
samples="$root/../shared/pi-samples"
scratch="$build/pi_decoder_corpus"
fuzzer="$build/fuzz/pi_decoder_fuzz"

cmake -S "$root" --preset fuzz -B "$build" > /dev/null
cmake --build "$build" -j"$(nproc)" --target pi_decoder_fuzz > /dev/null
mkdir -p "$scratch" "$build/artifacts" "$committed"

if [[ $mode == merge ]]; then
  # Keep only small inputs that reach new edges (hit counts ignored): a few dozen files.
  fresh="$(mktemp -d)"
  "$fuzzer" -merge=1 -max_len=1024 -use_counters=0 -use_value_profile=0 \
    "$fresh" "$committed" "$scratch" 2> "$build/merge.log"
  rm -f "$committed"/*
  cp "$fresh"/* "$committed"/
  rm -rf "$fresh"
  echo "corpus: $(ls "$committed" | wc -l) files in $committed"
  exit 0
fi

seeds=("$committed")
[[ -d "$samples" ]] && seeds+=("$samples")
# The sample directory also holds PNG and README files; they are harmless extra inputs.
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$scratch" "${seeds[@]}"
