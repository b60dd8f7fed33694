#!/bin/bash
# Renders tavrel.mvg into tavrel.ico: eight images, 128, 96, 72, 64, 48, 32, 24 and 16 pixels square,
# 32-bit colour with transparency. Needs ImageMagick 6; the .ico is committed, so building does not.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# (The draw primitives are passed inline: ImageMagick's default policy forbids "@file" arguments.)
convert -size 512x512 xc:none -draw "$(grep -v -e '^#' -e '^viewbox' tavrel.mvg)" "$work/master.png"
images=()
for size in 128 96 72 64 48 32 24 16; do
    convert "$work/master.png" -filter Lanczos -resize "${size}x${size}" -define png:color-type=6 \
        "PNG32:$work/icon-$size.png"
    images+=("$work/icon-$size.png")
done
# BMP-encoded entries (icon:auto-resize off, no PNG compression) load on every Windows version.
convert "${images[@]}" -define icon:format=bmp tavrel.ico
