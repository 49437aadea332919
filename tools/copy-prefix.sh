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
# One cp for all of them (not a cp and a mv per file: on a loaded machine
# each process start costs tens of milliseconds). --remove-destination
# unlinks the hard link before writing, so the template is never written.
cd "$src"
find . -type f ! \( -name '*.dll' -o -name '*.exe' -o -name '*.sys' -o -name '*.drv' \
    -o -name '*.nls' -o -name '*.ocx' -o -name '*.cpl' -o -name '*.acm' -o -name '*.tlb' \
    -o -name '*.ds' -o -name '*.ax' \) -print0 |
    xargs -0 -r cp -p --parents --remove-destination -t "$dst"
