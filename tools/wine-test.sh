#!/usr/bin/env bash
# Runs a build's CTest suite under Wine:
#   tools/wine-test.sh <build-dir> [ctest arguments...]
#   tools/wine-test.sh <build-dir> --run <command...>   (the command in place of ctest)
# It prepares a private Wine prefix for the build (a copy of a template made
# once with wineboot), starts one Xvfb and one persistent wineserver booted
# with that display, runs ctest, and stops the Xvfb and wineserver it started,
# nothing else. Tests marked NETNS get their own prefix (VZ_NETNS_PREFIX).
set -euo pipefail

BUILD=$(cd "${1:?usage: tools/wine-test.sh <build-dir> [ctest args...]}" && pwd)
shift
REPO=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${VZ_WINE_CACHE:-$HOME/.cache/vantalo-wine}

arch=$(sed -n 's/^VZ_MINGW_ARCH:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
[ -n "$arch" ] || arch=$(grep -q 'x86_64-w64-mingw32' "$BUILD/CMakeCache.txt" && echo x86_64 || echo i686)
if [ "$arch" = i686 ]; then
    if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
        echo "This host cannot run 32-bit programs (no IA-32 emulation, so no wine32):" >&2
        echo "configure the build with the mingw64 preset to run the tests here." >&2
        exit 2
    fi
fi
# The shipped 32-bit program runs on 64-bit Windows (the room devices exist
# only there), so both builds run in a 64-bit prefix; tools/wine.sh picks the
# loader each program needs.
if /usr/lib/wine/wine64 --version >/dev/null 2>&1; then
    WINEARCH=win64; SERVER=/usr/lib/wine/wineserver64; LOADER=/usr/lib/wine/wine64
else
    WINEARCH=win32; SERVER=/usr/lib/wine/wineserver32; LOADER=/usr/lib/wine/wine
fi
export WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINESERVER=$SERVER

# A template prefix, made once per architecture (about 15 s).
template="$CACHE/template-$WINEARCH"
mkdir -p "$CACHE"
(
    flock 9
    if [ ! -f "$template/.ready" ]; then
        echo "[wine-test] creating the Wine prefix template $template"
        rm -rf "$template"
        WINEPREFIX="$template" "$LOADER" wineboot -i </dev/null >/dev/null 2>&1 || true
        WINEPREFIX="$template" "$SERVER" -w
        touch "$template/.ready"
    fi
) 9>"$CACHE/.template.lock"

state="$BUILD/wine-harness-$WINEARCH"
mkdir -p "$state"
for p in prefix netns-prefix; do
    if [ ! -f "$state/$p/.ready" ]; then
        rm -rf "${state:?}/$p"
        cp -a "$template" "$state/$p"
    fi
done
export WINEPREFIX="$state/prefix"
export VZ_NETNS_PREFIX="$state/netns-prefix"
# Tests that start the program as a user does copy a fresh prefix from it.
export VZ_WINE_TEMPLATE="$template"

xvfb_pid=""
cleanup() {
    "$SERVER" -k </dev/null >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

# One X server for the whole run; the wineserver must be booted with it, or
# every later window gets a headless desktop.
rm -f "$state/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$state/display" >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
    display=$(head -n1 "$state/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || { echo "[wine-test] Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

# A persistent server: each test process then starts in a fraction of a second.
# All output goes to /dev/null: a service that inherits a pipe holds it open.
"$SERVER" -p </dev/null >/dev/null 2>&1
"$LOADER" wineboot </dev/null >/dev/null 2>&1 || true

echo "[wine-test] $WINEARCH prefix $WINEPREFIX, display $DISPLAY"
set +e
if [ "${1:-}" = --run ]; then
    shift
    "$@"
    exit $?
fi
ctest --test-dir "$BUILD" --output-on-failure "$@"
rc=$?
exit $rc
