#!/usr/bin/env bash
# Builds the game (release) and starts it in a window. Extra arguments go to pemi2,
# e.g. scripts/play.sh --scale=2
# The game runs in a directory of its own, ${XDG_DATA_HOME:-~/.local/share}/pemi2: the splash
# image qx2.pi is copied there from the build each time; the best score PEMI2.DAT stays.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release -j "$(nproc)" --target pemi2 pemi2_splash
play_dir="${XDG_DATA_HOME:-$HOME/.local/share}/pemi2"
mkdir -p "$play_dir"
cp "$root/build/release/splash/qx2.pi" "$play_dir/qx2.pi"
cd "$play_dir"
exec "$root/build/release/host/pemi2" "$@"
