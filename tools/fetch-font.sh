#!/usr/bin/env bash
# Fetches the Debian packages whose faces the skin font is cut from and
# unpacks them outside the work tree, so the build itself needs no network:
# fonts-noto-cjk (the CJK face and its Latin) and fonts-noto-core (Noto Sans,
# for the Latin, Greek and Cyrillic letters the CJK face lacks). Nothing is
# installed system-wide: the program must draw its Chinese, Japanese and
# Korean texts with its own font on a machine that has none.
#
#   tools/fetch-font.sh [--print-dir]
#
# Each unpacked tree lives in $VZ_DEPS_ROOT (default ~/.cache/vantalo-deps)/
# fonts/<package>_<version>; fonts/current points at the CJK one and
# fonts/current-latin at Noto Sans's. A second run with the same versions
# does nothing.
set -euo pipefail

ROOT=${VZ_DEPS_ROOT:-$HOME/.cache/vantalo-deps}/fonts

log() { printf '[font] %s\n' "$*"; }
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

candidate() { apt-cache policy "$1" 2>/dev/null | awk '/Candidate:/ {print $2}'; }

# fetch PACKAGE LINK: unpacks the package's candidate version, points LINK at it.
fetch() {
    local package=$1 link=$2 version dir
    version=$(candidate "$package")
    if [ -z "$version" ] || [ "$version" = "(none)" ]; then
        as_root apt-get update -q >/dev/null
        version=$(candidate "$package")
    fi
    [ -n "$version" ] && [ "$version" != "(none)" ] || { echo "[font] FAILED: no $package" >&2; exit 1; }
    dir="$ROOT/${package}_${version//:/%3a}"
    if [ ! -f "$dir/.done" ]; then
        log "fetching $package $version"
        rm -rf "$dir" "$dir.download"
        mkdir -p "$dir.download"
        (cd "$dir.download" && apt-get download -q "$package=$version" >/dev/null)
        dpkg-deb -x "$dir.download"/*.deb "$dir"
        rm -rf "$dir.download"
        touch "$dir/.done"
    else
        log "$package $version already unpacked"
    fi
    ln -sfn "$(basename "$dir")" "$ROOT/$link"
}

fetch fonts-noto-cjk current
fetch fonts-noto-core current-latin
[ "${1:-}" = --print-dir ] && echo "$ROOT/current"
exit 0
