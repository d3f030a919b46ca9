#!/usr/bin/env bash
# Installs what the project needs to build, play and test, from Debian's archive by name.
# Runs apt-get as root, or through sudo; does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  gettext  # msgfmt builds the translations into the program; xgettext and msgcmp check them
  po4a     # translates the manual pages (po/man/po4a.cfg)
  libsdl2-dev libpng-dev zlib1g-dev libx11-dev libxi-dev
  xfonts-shinonome
  googletest libgtest-dev libbenchmark-dev
  # The score server and the clients that talk to it.
  libmicrohttpd-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libseccomp-dev
  libcurl4-openssl-dev libutf8proc-dev libssl-dev
)
if [[ "${1:-}" == "--web" ]]; then
  # scripts/web.sh: the browser build with Debian's emscripten (which brings node and acorn).
  packages+=(emscripten)
fi
if [[ "${1:-}" == "--test" || "${1:-}" == "--package" ]]; then
  # scripts/package.sh: CPack reads the binaries' dependencies with file and dpkg-shlibdeps;
  # lintian, desktop-file-validate, appstreamcli and man check what it made; the installed
  # game plays in a window on a private X server.
  packages+=(dpkg-dev file lintian desktop-file-utils appstream man-db xvfb xauth)
  # man renders the Japanese pages as a Japanese locale shows them (made below).
  packages+=(locales)
  # The score server's package serves the game page, built with emscripten; its check runs
  # the unpacked server and talks to it with curl, its unit is checked by systemd-analyze.
  packages+=(emscripten curl sqlite3 python3 systemd)
fi
if [[ "${1:-}" == "--test" ]]; then
  # The fuzz target builds with clang and its sanitizer runtime; the browser build with
  # emscripten, and its test drives Chromium from node (npm fetches playwright-core);
  # bench/headless_run.sh reads peak memory with GNU time; strace watches which files the
  # program touches. The format gate calls clang-format-14 by name, so that every machine
  # formats alike whatever version "clang-format" points at.
  packages+=(clang libclang-rt-14-dev clang-format-14 emscripten chromium time strace)
  # A node from elsewhere may bring its own npm, which Debian's npm package conflicts with.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
  # The window's tests and pacing benchmark run it on a private X server.
  packages+=(xvfb xdotool x11-apps libx11-dev)
  # The score server's tests read its database with the sqlite3 shell, and start PostgreSQL
  # clusters of their own (initdb, pg_ctl); its benchmark uses wrk.
  packages+=(sqlite3 postgresql-15 wrk)
  # A worker cut from its database: nft drops its traffic in a network namespace of its own.
  packages+=(nftables iproute2)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# The Japanese locale the package check renders the Japanese manual pages in.
japanese_locale=no
if [[ "${1:-}" == "--test" || "${1:-}" == "--package" ]] &&
  ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  japanese_locale=yes
fi
[[ ${#missing[@]} -eq 0 && "$japanese_locale" == no ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "Missing, and neither root nor sudo is available: ${missing[*]} (locale ja_JP.UTF-8: $japanese_locale)" >&2
    exit 1
  fi
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [[ "$japanese_locale" == yes ]]; then
  echo "Making the locale ja_JP.UTF-8" >&2
  "${as_root[@]}" localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi
