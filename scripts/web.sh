#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten into build/web/ (index.html,
# page.js, pemi2.js, pemi2.wasm, pemi2.data), game and platform with warnings as errors.
# The page ships our title picture; PEMI2_SPLASH=/path/qx2.pi picks another. The font
# converter and the title picture are made at build time, so they are built for this machine
# first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(($(nproc) < 8 ? $(nproc) : 8))"
native="$root/build/font-tool"
cross="$root/build/web-cmake"
out="$root/build/web"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"  # emscripten's optimiser needs its modules

cmake -S "$root" -B "$native" -DPEMI2_BUILD_HOSTS=OFF -DPEMI2_BUILD_TESTS=OFF \
  -DPEMI2_BUILD_BENCH=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target font_convert pemi2_splash
splash="${PEMI2_SPLASH:-$native/splash/qx2.pi}"  # our title picture by default
emcmake cmake -S "$root" -B "$cross" -DCMAKE_BUILD_TYPE=Release -DPEMI2_BUILD_TESTS=OFF \
  -DPEMI2_BUILD_BENCH=OFF -DPEMI2_WERROR=ON -DPEMI2_SPLASH="$splash" \
  -DPEMI2_FONT_CONVERT="$native/tools/font_convert/font_convert" >/dev/null
emmake cmake --build "$cross" -j "$jobs" --target pemi2_web

rm -rf "$out"
mkdir -p "$out"
cp "$cross"/host/web/{index.html,page.js,pemi2.js,pemi2.wasm,pemi2.data} "$out"/
echo "The page is in $out; serve it with: python3 -m http.server -d $out 8000"
