#!/bin/sh
# make_ico.sh OUT.ico IMAGE.png...: an icon file holding each PNG image as it is (the form
# Windows reads from Vista on); each image's size from its IHDR.
set -eu
out="$1"
shift
le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
be32_at() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
{
  le16 0; le16 1; le16 $#
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    width=$(be32_at "$png" 16)
    height=$(be32_at "$png" 20)
    size=$(wc -c <"$png")
    printf "\\$(printf %03o $((width & 255)))\\$(printf %03o $((height & 255)))\\000\\000"
    le16 1; le16 32; le32 "$size"; le32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} >"$out"
