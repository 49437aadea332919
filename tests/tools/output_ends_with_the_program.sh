#!/usr/bin/env bash
# A Windows program's output closes when the program ends: nothing Wine
# started on the program's behalf (the desktop's explorer.exe, when the
# program makes the slot's first window) keeps it open. CTest reads a test
# until its output closes, so such a process makes a finished test run on, a
# second each time or, when it never ends, until the test's time limit.
#   output_ends_with_the_program.sh <wine.sh> <program> [arguments...]
set -u
wine_sh=$1
shift
worst=0
for run in 1 2; do
    # Far enough apart for a desktop that nothing holds to close in between.
    [ "$run" -eq 1 ] || sleep 3
    stamp=$(mktemp)
    { "$wine_sh" "$@" </dev/null; date +%s%N >"$stamp"; } 2>&1 | cat >/dev/null
    closed=$(date +%s%N)
    ended=$(cat "$stamp")
    rm -f "$stamp"
    gap=$(((closed - ended) / 1000000))
    echo "run $run: the output closed $gap ms after the program ended"
    [ "$gap" -le "$worst" ] || worst=$gap
done
if [ "$worst" -gt 500 ]; then
    echo "FAILED: a process held the program's output $worst ms after the program ended"
    exit 1
fi
