#!/usr/bin/env bash
# Takes a picture of every window and page the journeys' driver reaches, in
# English and in Simplified Chinese, from a built program:
#   tools/screens.sh [build-dir] [--docs]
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
for f in "$exe" "$tool"; do
    [ -f "$f" ] || { echo "$f is not built (cmake --build $BUILD --target Vantalo vz_receiver_tool)" >&2; exit 1; }
done
rc=0
for lang in en zh; do
    "$REPO/tools/wine-test.sh" "$BUILD" --run /usr/bin/python3 "$REPO/tests/journeys/screens.py" \
        --exe "$exe" --receiver "$tool" --out "$BUILD/screens" --lang "$lang" || rc=1
done
if [ "$docs" = 1 ]; then
    mkdir -p "$REPO/docs/screens"
    for name in main-not-connected receiver-list casting-page-idle casting-page-casting settings-menu; do
        for lang in en zh; do
            src="$BUILD/screens/$lang/$name.png"
            [ -f "$src" ] && cp "$src" "$REPO/docs/screens/$name-$lang.png"
        done
    done
fi
echo "==> pictures in $BUILD/screens"
exit $rc
