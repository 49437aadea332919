#!/bin/sh
# Gives a Wine prefix the symbol font the caption buttons of the frames Wine
# draws itself are made of (Marlett). Debian's Wine ships it in its data
# folder but does not load fonts from there: without it in the prefix's
# font folder, minimise, maximise and close show as "0 1 r".
#   tools/caption-font.sh <prefix>
set -eu
font=/usr/share/wine/fonts/marlett.ttf
dir="$1/drive_c/windows/Fonts"
[ -f "$font" ] || exit 0
[ -f "$dir/marlett.ttf" ] && exit 0
mkdir -p "$dir"
cp "$font" "$dir/marlett.ttf"
