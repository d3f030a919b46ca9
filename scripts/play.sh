#!/usr/bin/env bash
# Builds the game (release) and starts it in a window. Extra arguments go to pemi2,
# e.g. scripts/play.sh --scale=2
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release -j "$(nproc)" --target pemi2
exec "$root/build/release/host/pemi2" "$@"
