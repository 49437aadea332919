#!/usr/bin/env bash
# Fetches the Debian package whose CJK face the skin font is cut from and
# unpacks it outside the work tree, so the build itself needs no network.
# Nothing is installed system-wide: the program must draw its Chinese,
# Japanese and Korean texts with its own font on a machine that has none.
#
#   tools/fetch-font.sh [--print-dir]
#
# The unpacked tree lives in $VZ_DEPS_ROOT (default ~/.cache/vantalo-deps)/
# fonts/<package>_<version>; fonts/current points at it. A second run with the
# same version does nothing.
set -euo pipefail

PACKAGE=fonts-noto-cjk
ROOT=${VZ_DEPS_ROOT:-$HOME/.cache/vantalo-deps}/fonts

log() { printf '[font] %s\n' "$*"; }
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

version=$(apt-cache policy "$PACKAGE" 2>/dev/null | awk '/Candidate:/ {print $2}')
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    as_root apt-get update -q >/dev/null
    version=$(apt-cache policy "$PACKAGE" | awk '/Candidate:/ {print $2}')
fi
[ -n "$version" ] && [ "$version" != "(none)" ] || { echo "[font] FAILED: no $PACKAGE" >&2; exit 1; }
dir="$ROOT/${PACKAGE}_${version//:/%3a}"

if [ ! -f "$dir/.done" ]; then
    log "fetching $PACKAGE $version"
    rm -rf "$dir" "$dir.download"
    mkdir -p "$dir.download"
    (cd "$dir.download" && apt-get download -q "$PACKAGE=$version" >/dev/null)
    dpkg-deb -x "$dir.download"/*.deb "$dir"
    rm -rf "$dir.download"
    touch "$dir/.done"
else
    log "$PACKAGE $version already unpacked"
fi
ln -sfn "$(basename "$dir")" "$ROOT/current"
[ "${1:-}" = --print-dir ] && echo "$ROOT/current"
exit 0
