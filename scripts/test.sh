#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, the long runs at full length
# in the release build, then the whole suite once more under the address and undefined-
# behaviour sanitizers; fuzzes each fuzz target for a minute, and checks that the game and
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

# The long runs at their full length, where the code runs at speed.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target pemi2 pemi2_tests
ctest --preset release -L soak -j 2

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Every fuzz target for a minute, side by side; any finding fails the run.
scripts/fuzz.sh all 60

scripts/wasm.sh
