#!/usr/bin/env bash
# Installs what is needed, cross-builds the libraries and the program, and
# starts the program under Wine. Arguments are passed to the program
# (for example --soft). The program looks for receivers with UDP broadcasts:
# unless VZ_HOST_NETWORK=1 it runs inside a private network namespace.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$REPO"

stage_start "apt packages"; install_packages; stage_end
stage_start "skin font source"; tools/fetch-font.sh; stage_end
arch=$(runnable_arch)
preset=$(preset_for "$arch")
stage_start "libraries ($arch)"; tools/build-deps.sh "$arch"; stage_end
stage_start "configure ($preset)"; cmake --preset "$preset" >/dev/null; stage_end
stage_start "build ($preset)"; cmake --build --preset "$preset"; stage_end
print_stage_times

exe="build/$preset/app/Vantalo.exe"
if [ ! -f "$exe" ]; then
    echo "==> $exe was not built" >&2
    exit 1
fi

if [ "$arch" = i686 ]; then export WINEARCH=win32 WINESERVER=/usr/lib/wine/wineserver32
else export WINEARCH=win64 WINESERVER=/usr/lib/wine/wineserver64; fi
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/vantalo-wine/run-$WINEARCH}
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
export VZ_NETNS_PREFIX=$WINEPREFIX
if [ -z "${DISPLAY:-}" ]; then
    echo "==> no DISPLAY: starting Xvfb on :77"
    Xvfb :77 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    export DISPLAY=:77
    sleep 1
fi
echo "==> starting $exe"
if [ "${VZ_HOST_NETWORK:-0}" = 1 ]; then
    exec tools/wine.sh "$exe" "$@"
fi
exec tools/netns-run.sh tools/wine.sh "$exe" "$@"
