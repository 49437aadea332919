#!/usr/bin/env bash
# Installs what is needed, cross-builds the libraries and the program, and
# starts the program under Wine. Arguments are passed to the program
# (for example --soft). The program looks for receivers with UDP broadcasts:
# unless VZ_HOST_NETWORK=1 it runs inside a private network namespace.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$REPO"

# x11vnc shows the program when this machine has no display of its own.
stage_start "apt packages"; install_packages x11vnc; stage_end
stage_start "skin font source"; tools/fetch-font.sh; stage_end
arch=$(runnable_arch)
preset=$(preset_for "$arch")
stage_start "libraries ($arch)"; tools/build-deps.sh "$arch"; stage_end
stage_start "configure ($preset)"; cmake --preset "$preset" >/dev/null; stage_end
# The program alone: the tests are tools/run-tests.sh's.
stage_start "build ($preset, the program)"; cmake --build --preset "$preset" --target Vantalo; stage_end
print_stage_times

exec tools/start-program.sh "build/$preset/app/Vantalo.exe" "$@"
