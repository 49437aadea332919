#!/usr/bin/env bash
# The launcher of the start-up benchmark, run by tools/netns-run.sh in place
# of tools/wine.sh (so, like it, it boots the prefix when called as
# "timed_launch.sh wineboot"):
#   bench/timed_launch.sh <ready-file or ""> <launched-file> <program.exe> [arguments...]
# Waits (at most 30 s) until the ready file exists (the receiver listens),
# writes the launch time (seconds since 1970, with nanoseconds) to the
# launched file and starts the program through tools/wine.sh.
set -u
TOOLS=$(cd "$(dirname "$0")/../tools" && pwd)
if [ "${1:-}" = wineboot ]; then exec "$TOOLS/wine.sh" wineboot; fi
ready=$1 launched=$2
shift 2
for _ in $(seq 600); do
    { [ -z "$ready" ] || [ -f "$ready" ]; } && break
    sleep 0.05
done
date +%s.%N >"$launched"
exec "$TOOLS/wine.sh" "$@"
