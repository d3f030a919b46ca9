#!/usr/bin/env bash
# scripts/test.sh: what CI runs. Builds everything with warnings as errors and runs every test,
# the long runs at full length in the release build, then the whole suite once more under the
# address and undefined-behaviour sanitizers; fuzzes each fuzz target for a minute, then builds
# the browser page and tests it in headless Chromium.
# scripts/test.sh quick: the loop while working: the format check, the debug build and its
# suite without the tests labelled slow, soak or web.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mode="${1:-full}"
if [[ "$mode" != quick && "$mode" != full ]]; then
  echo "usage: scripts/test.sh [quick]" >&2
  exit 2
fi
scripts/setup.sh --test
jobs="$("$root/scripts/jobs.sh")"

# Every source file as clang-format leaves it.
git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror
# The translations: the template is what the sources mark, each language complete and checked.
scripts/po.sh check

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
if [[ "$mode" == quick ]]; then
  ctest --preset debug -j "$jobs" -LE 'slow|soak|web'
  exit 0
fi
ctest --preset debug -j "$jobs"
# The benchmarks and the whole-program figure must build and run; a smoke run, not timed.
build/debug/bench/pemi2_bench --benchmark_min_time=0.01 >/dev/null
bench/headless_run.sh --binary build/debug/host/pemi2 --until 2000 --runs 1
build/debug/bench/window_pacing --seconds=4
build/debug/bench/window_latency --samples=5 --size=1x
build/debug/bench/window_pictures --seconds=3 --size=1x

# The long runs at their full length, where the code runs at speed.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target pemi2 pemi2_tests
ctest --preset release -L soak -j 2

# The play command, from another folder, in a window on a private X server: it plays in the
# player's folder, which gets no copy of our splash (it is read where the build put it), and
# keeps the files that options name where it was started.
play_home="$(mktemp -d)"
(cd "$play_home" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME="$play_home/data" \
  XDG_CONFIG_HOME="$play_home/config" xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$root/scripts/play.sh" --until=120 --frame-log=log.jsonl >/dev/null 2>&1)
test -d "$play_home/data/pemi2" && test ! -e "$play_home/data/pemi2/qx2.pi"
# It found the splash (the game says so when it does not) and played to the end asked for.
grep -q '"end":"until","v":120' "$play_home/log.jsonl"
if grep -q 'not found' "$play_home/log.jsonl"; then
  echo "scripts/play.sh played without its splash" >&2
  exit 1
fi
rm -rf "$play_home"
# The Debian package: built, validated, unpacked and played from an empty folder.
scripts/package.sh

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Every fuzz target for a minute, side by side; any finding fails the run.
scripts/fuzz.sh all 60

scripts/windows-test.sh  # the Windows build under Wine, against the Linux one
scripts/web-test.sh
