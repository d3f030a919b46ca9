#!/usr/bin/env bash
# Builds the game and the platform for the browser with Debian's emscripten, warnings as
# errors. The font converter runs at build time, so it is built for this machine first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
native="$root/build/font-tool"
wasm="$root/build/wasm"

cmake -S "$root" -B "$native" -DPEMI2_BUILD_HOSTS=OFF -DPEMI2_BUILD_TESTS=OFF \
  -DPEMI2_BUILD_BENCH=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target font_convert
emcmake cmake -S "$root" -B "$wasm" -DPEMI2_BUILD_HOSTS=OFF -DPEMI2_BUILD_TESTS=OFF \
  -DPEMI2_BUILD_BENCH=OFF -DPEMI2_WERROR=ON \
  -DPEMI2_FONT_CONVERT="$native/tools/font_convert/font_convert" >/dev/null
emmake cmake --build "$wasm" -j "$jobs" --target pemi2_game pemi2_platform
