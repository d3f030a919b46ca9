#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten into build/web/: the page
# (index.html, page.css, page.js, scores.js, core_bridge.js, program.js), the program
# (pemi2.js, pemi2.wasm, pemi2.data), the service worker sw.js with the list of the files it keeps, the web app
# manifest and the icons. Game and platform build with warnings as errors. The program
# ships our title picture; PEMI2_SPLASH=/path/qx2.pi picks another. The font converter, the
# title picture and the icons are made at build time, so they are built for this machine first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$("$root/scripts/jobs.sh")"
native="$root/build/font-tool"
cross="$root/build/web-cmake"
out="$root/build/web"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"  # emscripten's optimiser needs its modules
"$root/scripts/setup.sh" --web

cmake -S "$root" -B "$native" -DPEMI2_BUILD_HOSTS=OFF -DPEMI2_BUILD_TESTS=OFF \
  -DPEMI2_BUILD_BENCH=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target font_convert pemi2_splash icon_art
splash="${PEMI2_SPLASH:-$native/splash/qx2.pi}"  # our title picture by default
emcmake cmake -S "$root" -B "$cross" -DCMAKE_BUILD_TYPE=MinSizeRel -DPEMI2_BUILD_TESTS=OFF \
  -DPEMI2_BUILD_BENCH=OFF -DPEMI2_WERROR=ON -DPEMI2_SPLASH="$splash" \
  -DPEMI2_FONT_CONVERT="$native/tools/font_convert/font_convert" >/dev/null
emmake cmake --build "$cross" -j "$jobs" --target pemi2_web

rm -rf "$out"
mkdir -p "$out"
cp "$cross"/host/web/{index.html,page.css,page.js,scores.js,core_bridge.js,program.js,sw.js,manifest.webmanifest} "$out"/
cp "$cross"/host/web/{pemi2.js,pemi2.wasm,pemi2.data} "$out"/
for size in 32 192 512; do "$native/tools/splash_art/icon_art" "$size" "$out/icon-$size.png"; done

# What the page counts while loading and the service worker keeps: every file and its size,
# and a version that changes with any of them.
files=(index.html page.css page.js scores.js core_bridge.js program.js sw.js manifest.webmanifest pemi2.js
  pemi2.wasm pemi2.data icon-32.png icon-192.png icon-512.png)
version="$(cd "$out" && cat "${files[@]}" | sha256sum | cut -c1-16)"
list=""
for name in "${files[@]}"; do
  list+="${list:+,}\"$name\":$(stat -c %s "$out/$name")"
done
build="{\"version\":\"$version\",\"files\":{$list}}"
sed -i "s|/\*BUILD\*/null|$build|" "$out/page.js" "$out/sw.js"
echo "The page is in $out; serve it with: python3 -m http.server -d $out 8000"
