#!/usr/bin/env bash
# Builds the game (release) and starts it in a window. Extra arguments go to pemi2,
# e.g. scripts/play.sh --scale=2
# The game chooses its folder as the installed one does (pemi2 --help, "Files"): from any
# folder without its files it plays in ${XDG_DATA_HOME:-~/.local/share}/pemi2, where the
# best score is kept; the build's title picture is read where the build put it unless that
# folder holds a qx2.pi of its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# The presets are read from the folder cmake runs in.
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j "$("$root/scripts/jobs.sh")" --target pemi2)
exec "$root/build/release/host/pemi2" "$@"
