#!/usr/bin/env bash
# Builds zlib, libpng and SDL2 for 64-bit Windows from Debian's own source packages into
# build/windows-deps/prefix, as static libraries, once: a later run with the same source
# versions does nothing. The sources come through apt-get with a private configuration (its
# own deb-src list for the archive this machine uses, its own state and cache), so the
# machine's apt set-up stays as it was.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/build/windows-deps"
prefix="$deps/prefix"
toolchain="$root/cmake/toolchain-x86_64-w64-mingw32.cmake"
jobs="$("$root/scripts/jobs.sh")"
packages=(zlib libpng1.6 libsdl2)

# The archive the machine's own sources name, as deb-src entries (one-line or deb822 form);
# its security archive serves no sources here, and the point releases carry its fixes.
apt_dir="$deps/apt"
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
{
  shopt -s nullglob
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$list" ]] && sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*debian\/\? .*\)$/deb-src \1/p' "$list"
  done
  for sources in /etc/apt/sources.list.d/*.sources; do
    awk -v RS= '/URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
      uris = suites = comps = signed = ""
      n = split($0, lines, "\n")
      for (i = 1; i <= n; i++) {
        split(lines[i], kv, ": ")
        if (kv[1] == "URIs") uris = kv[2]
        else if (kv[1] == "Suites") suites = kv[2]
        else if (kv[1] == "Components") comps = kv[2]
        else if (kv[1] == "Signed-By") signed = kv[2]
      }
      if (uris !~ /debian\/?$/) next
      split(suites, each, " ")
      for (s in each) {
        opts = signed == "" ? "" : "[signed-by=" signed "] "
        print "deb-src " opts uris " " each[s] " " comps
      }
    }' "$sources"
  done
} | sort -u >"$apt_dir/sources.list"
if [[ ! -s "$apt_dir/sources.list" ]]; then
  echo "windows-deps: no Debian archive in /etc/apt's sources to take the sources from" >&2
  exit 1
fi
apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")

# What the archive holds now; nothing to do when the prefix was built from exactly that.
versions="$deps/versions.wanted"
if [[ ! -f "$prefix/.built" || -n "${PEMI2_WINDOWS_DEPS_REFRESH:-}" ]]; then
  apt-get "${apt_private[@]}" -q update >/dev/null
fi
for package in "${packages[@]}"; do
  version="$(apt-cache "${apt_private[@]}" showsrc "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -V | tail -1)"
  if [[ -z "$version" ]]; then
    echo "windows-deps: the archive has no source package $package" >&2
    exit 1
  fi
  echo "$package $version"
done >"$versions"
if [[ -f "$prefix/.built" ]] && cmp -s "$versions" "$prefix/.built"; then
  exit 0
fi

src="$deps/src"
rm -rf "$src" "$prefix"
mkdir -p "$src" "$prefix"
(cd "$src" && apt-get "${apt_private[@]}" -q source "${packages[@]}" >/dev/null)
dir_of() { find "$src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -DPEMI2_WINDOWS_DEPS="$prefix")
build() {  # build <source> <folder> <cmake options>...
  local source="$1" out="$deps/build-$2"
  shift 2
  cmake -S "$source" -B "$out" "${cross[@]}" "$@" >"$deps/$(basename "$out").log"
  cmake --build "$out" -j "$jobs" >>"$deps/$(basename "$out").log"
  cmake --install "$out" >>"$deps/$(basename "$out").log"
}
echo "windows-deps: building $(tr '\n' ' ' <"$versions")for Windows" >&2
# zlib's static library alone: Debian's source leaves out the Windows resource its DLL needs.
zlib_out="$deps/build-zlib"
cmake -S "$(dir_of zlib)" -B "$zlib_out" "${cross[@]}" >"$deps/build-zlib.log"
cmake --build "$zlib_out" -j "$jobs" --target zlibstatic >>"$deps/build-zlib.log"
mkdir -p "$prefix/lib" "$prefix/include"
cp "$zlib_out/libzlibstatic.a" "$prefix/lib/libz.a"
cp "$zlib_out/zconf.h" "$(dir_of zlib)/zlib.h" "$prefix/include/"
build "$(dir_of libpng1.6)" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
build "$(dir_of libsdl2)" sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
cp "$versions" "$prefix/.built"
