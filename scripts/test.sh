#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then the whole suite once
# more under the address and undefined-behaviour sanitizers, and checks that the game and
# the platform still build for the browser.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh --test
jobs="$(nproc)"

# Every source file as clang-format leaves it.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
# The window's pacing benchmark, briefly, to see that it still runs.
build/debug/bench/window_pacing --seconds=4

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

scripts/wasm.sh
