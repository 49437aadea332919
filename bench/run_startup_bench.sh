#!/usr/bin/env bash
# Runs the start-up benchmark (bench/startup_bench.py) on a display and
# Wine prefix template of its own (tools/wine-test.sh provides both):
#   bench/run_startup_bench.sh <build-dir> [runs]
# Needs the Vantalo, vz_receiver_tool and startup_floor targets built.
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?usage: bench/run_startup_bench.sh <build-dir> [runs]}" && pwd)
RUNS=${2:-5}
exe="$BUILD/app/Vantalo.exe"
floor="$BUILD/bench/startup_floor.exe"
tool="$BUILD/tests/support/vz_receiver_tool.exe"
for f in "$exe" "$floor" "$tool"; do
    [ -f "$f" ] || { echo "$f is not built (cmake --build $BUILD --target Vantalo startup_floor vz_receiver_tool)" >&2; exit 1; }
done
exec "$REPO/tools/wine-test.sh" "$BUILD" --run /usr/bin/python3 "$REPO/bench/startup_bench.py" \
    --exe "$exe" --floor "$floor" --receiver "$tool" --out "$BUILD/startup-bench" --runs "$RUNS"
