#!/usr/bin/env bash
# Runs the cast-start benchmark (bench/cast_start_bench.py) on a display and
# Wine prefix template of its own (tools/wine-test.sh provides both):
#   bench/run_cast_start_bench.sh <build-dir> [runs] [casts per run]
# RECEIVER_CORES=4,5 runs the receiver program on those CPUs (a device of its
# own), e.g. beside `taskset -c 2,3` for the program on two cores.
# CODE_PROMPT=1: the receiver asks for its casting code, and each start's
# first cast is counted from OK on the prompt.
# Needs the Vantalo and vz_receiver_tool targets built, tesseract (the list's
# row and the start button are found by reading the screen) and xdotool.
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?usage: bench/run_cast_start_bench.sh <build-dir> [runs] [casts]}" && pwd)
RUNS=${2:-3}
CASTS=${3:-3}
exe="$BUILD/app/Vantalo.exe"
tool="$BUILD/tests/support/vz_receiver_tool.exe"
for f in "$exe" "$tool"; do
    [ -f "$f" ] || { echo "$f is not built (cmake --build $BUILD --target Vantalo vz_receiver_tool)" >&2; exit 1; }
done
exec "$REPO/tools/wine-test.sh" "$BUILD" --run /usr/bin/python3 "$REPO/bench/cast_start_bench.py" \
    --exe "$exe" --receiver "$tool" --out "$BUILD/cast-start-bench" --runs "$RUNS" --casts "$CASTS" \
    ${RECEIVER_CORES:+--receiver-cores "$RECEIVER_CORES"} ${CODE_PROMPT:+--code-prompt}
