#!/bin/sh
# Makes a Wine prefix from a template prefix:
#   tools/copy-prefix.sh <template> <new prefix>
# The template's system files (some 700 MB of DLLs, programs and tables that
# Wine only reads) become hard links; everything a run may write (the
# registry, ini files, the users' folders) is a copy of its own. So a prefix
# costs a fraction of a second and little disk, however many runs make one.
set -eu
src=$1
dst=$2
rm -rf "$dst"
mkdir -p "$(dirname "$dst")"
cp -a --link "$src" "$dst"
find "$dst" -type f ! \( -name '*.dll' -o -name '*.exe' -o -name '*.sys' -o -name '*.drv' \
    -o -name '*.nls' -o -name '*.ocx' -o -name '*.cpl' -o -name '*.acm' -o -name '*.tlb' \
    -o -name '*.ds' -o -name '*.ax' \) \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' copy-prefix {} +
