#!/usr/bin/env bash
# Builds the page and drives it in Debian's headless Chromium (tests/web): scripted runs give
# the native runner's frame logs; a player captures the mouse (or plays with a finger), plays
# and keeps the best score over a reload; the start screen, the scaling, fullscreen and an
# offline visit; served by a real pemi2-scores, ranked games reach its tables. Its benchmark
# runs once, briefly. Uses the native pemi2 at $PEMI2_NATIVE and the score server at
# $PEMI2_SCORES (default: the debug build's) and the chromium on PATH or at $PEMI2_CHROMIUM.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export PEMI2_NATIVE="${PEMI2_NATIVE:-$root/build/debug/host/pemi2}"
export PEMI2_SCORES="${PEMI2_SCORES:-$root/build/debug/scores/pemi2-scores}"
if [[ ! -x "$PEMI2_NATIVE" || ! -x "$PEMI2_SCORES" ]]; then
  cmake --preset debug >/dev/null
  cmake --build --preset debug -j "$("$root/scripts/jobs.sh")" \
    --target pemi2 pemi2-scores pemi2-scores-check
fi
"$root/scripts/web.sh"
cd "$root/tests/web"
npm ci --no-audit --no-fund --ignore-scripts >/dev/null
node --test
# The page's benchmark, briefly, so that it keeps running (its figures are not checked).
node "$root/bench/web_page.mjs" --seconds=1 >/dev/null
