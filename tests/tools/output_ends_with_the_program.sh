#!/usr/bin/env bash
# A Windows program's output closes when the program ends: nothing Wine
# started on the program's behalf (the desktop's explorer.exe, when the
# program makes the slot's first window) keeps it open. CTest reads a test
# until its output closes, so such a process makes a finished test run on, a
# second each time or, when it never ends, until the test's time limit.
# Checked by who holds the output once the program has ended, not by how
# soon the reader sees its end: on a loaded machine that takes its time.
#   output_ends_with_the_program.sh <wine.sh> <program> [arguments...]
set -u
wine_sh=$1
shift
out=$(mktemp -u)
mkfifo "$out"
trap 'rm -f "$out"' EXIT
failed=0
for run in 1 2; do
    # Far enough apart for a desktop that nothing holds to close in between.
    [ "$run" -eq 1 ] || sleep 3
    cat "$out" >/dev/null &
    reader=$!
    "$wine_sh" "$@" </dev/null >"$out" 2>&1
    holders=$(find /proc/[0-9]*/fd -lname "$out" 2>/dev/null | cut -d/ -f3 | sort -u | grep -vx "$reader")
    if [ -n "$holders" ]; then
        echo "FAILED: run $run: after the program ended its output is still held by:"
        for pid in $holders; do echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-120)"; done
        failed=1
        kill "$reader" 2>/dev/null
    else
        echo "run $run: nothing held the output after the program ended"
    fi
    wait "$reader"
done
exit $failed
