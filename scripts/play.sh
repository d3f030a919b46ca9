#!/usr/bin/env bash
# Builds the game (release) and starts it in a window. Extra arguments go to pemi2,
# e.g. scripts/play.sh --scale=2
# The game runs in a directory of its own, ${XDG_DATA_HOME:-~/.local/share}/pemi2: the splash
# image qx2.pi is copied there from the build each time; the best score PEMI2.DAT stays.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# The presets are read from the folder cmake runs in.
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j "$(nproc)" --target pemi2 pemi2_splash)
play_dir="${XDG_DATA_HOME:-$HOME/.local/share}/pemi2"
mkdir -p "$play_dir"
cp "$root/build/release/splash/qx2.pi" "$play_dir/qx2.pi"

# Files the options name are taken from where the player stands, not from the play directory.
absolute() { [[ "$1" == /* || "$1" == - ]] && printf '%s' "$1" || printf '%s/%s' "$PWD" "$1"; }
args=()
for arg in "$@"; do
  case "$arg" in
    --input=* | --record=* | --frame-log=*) args+=("${arg%%=*}=$(absolute "${arg#*=}")") ;;
    --screenshot=*:*)
      value="${arg#--screenshot=}"
      args+=("--screenshot=${value%%:*}:$(absolute "${value#*:}")")
      ;;
    *) args+=("$arg") ;;
  esac
done
cd "$play_dir"
exec "$root/build/release/host/pemi2" "${args[@]}"
