#!/usr/bin/env bash
# Takes a picture of every window and page the journeys' driver reaches, in
# English, Simplified Chinese and Hungarian (the longest texts), from a built
# program:
#   tools/screens.sh [build-dir] [--docs]
# VZ_SCREENS_LANGS="en zh" takes fewer languages.
# Pictures go to <build-dir>/screens/<lang>/; with --docs the main ones are
# also copied to docs/screens/ for the README. Needs the build's Vantalo and
# vz_receiver_tool targets (tools/wine-test.sh provides the display, the Wine
# prefix template and the namespaces' tools).
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$REPO/build/mingw64}
BUILD=$(cd "$BUILD" && pwd)
docs=0
[ "${2:-}" = --docs ] && docs=1
exe="$BUILD/app/Vantalo.exe"
tool="$BUILD/tests/support/vz_receiver_tool.exe"
pattern="$BUILD/tests/support/vz_pattern_window.exe"
for f in "$exe" "$tool" "$pattern"; do
    [ -f "$f" ] || { echo "$f is not built (cmake --build $BUILD --target Vantalo vz_receiver_tool vz_pattern_window)" >&2; exit 1; }
done
rc=0
for lang in ${VZ_SCREENS_LANGS:-en zh hu}; do
    rm -rf "${BUILD:?}/screens/$lang"  # no picture of an earlier run passes for this one
    "$REPO/tools/wine-test.sh" "$BUILD" --run /usr/bin/python3 "$REPO/tests/journeys/screens.py" \
        --exe "$exe" --receiver "$tool" --pattern "$pattern" --out "$BUILD/screens" --lang "$lang" || rc=1
done
if [ "$docs" = 1 ]; then
    # The README's pictures: English, the Chinese main window and the
    # Hungarian (longest) texts; reduced to a palette so they stay small.
    mkdir -p "$REPO/docs/screens"
    shots="receiver-list:en main-not-connected:en casting-page-idle:en casting-page-ball:en ball-menu:zh"
    shots="$shots settings-menu:en file-push-window:en reverse-window:en receive-prompt:en main-dongle-mode:en"
    shots="$shots about-dialog:en room-device-dialog:en receiver-list:zh casting-page-idle:zh"
    shots="$shots ball-menu:en receiver-list:hu casting-page-idle:hu"
    for shot in $shots; do
        name=${shot%:*} lang=${shot#*:}
        src="$BUILD/screens/$lang/$name.png"
        [ -f "$src" ] || { echo "not taken: $lang/$name" >&2; continue; }
        /usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).convert("RGB").quantize(256).save(sys.argv[2], optimize=True)' \
            "$src" "$REPO/docs/screens/$name-$lang.png"
    done
fi
echo "==> pictures in $BUILD/screens"
exit $rc
