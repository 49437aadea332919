#!/usr/bin/env bash
# A test program that stalls in its exit once its results are written (its
# main thread ended, another thread waits for ever, as Wine's exit now and
# then leaves a process) is ended within seconds with its threads' states
# said, and its results give the test's verdict, a failed one included. One
# that stalls before its results are complete is not ended early: it runs
# on to the test's limit and fails, and what it left is ended then.
#   an_exit_stall_keeps_its_verdict.sh <tools dir> <probe program>
set -u
tools=$1
probe=$2
source "$tools/processes.sh"
source "$(dirname "$0")/in_slot.sh"

# start <name> <probe arguments...>: the probe as the command of a test of
# this slot, in the background ($test is the harness's pid); its far limit
# leaves the probe's own watchdog out.
start() {
    local name=$1
    shift
    VZ_TEST_TIMEOUT=0 VZ_TEST_EACH=0 "$tools/test-slot.sh" "$tools/wine.sh" "$probe" "$@" \
        </dev/null >"$work/$name.out" 2>&1 &
    test=$!
    began=$SECONDS
}
# finish <name> <seconds>: waits at most that long for the test; its exit
# status in $status (124 when it ran on), its output shown.
finish() {
    local name=$1 limit=$2
    while kill -0 "$test" 2>/dev/null && [ $((SECONDS - began)) -lt "$limit" ]; do sleep 0.5; done
    if kill -0 "$test" 2>/dev/null; then
        kill "$test"
        wait "$test"
        status=124
    else
        wait "$test"
        status=$?
    fi
    sed "s/^/  $name| /" "$work/$name.out"
}
# The processes the test started, and those whose main thread has ended.
started() { processes_with "VZ_SLOT_TEST=$slot#$test" | awk -F '\t' -v e="VZ_SLOT_TEST=$slot#$test" '$2 == e {print $1}'; }
stalled() {
    local pid state
    for pid in $(started); do
        read -r state 2>/dev/null < <(sed 's/.*) //' "/proc/$pid/stat")
        [ "${state%% *}" != Z ] || echo "$pid"
    done
}

# Stalled after its results: ended in seconds, not at the limit, with the
# verdict of its results.
for case in "Passes 0 passed" "Fails 1 failed"; do
    read -r name want verdict <<<"$case"
    start "$name" --gtest_filter="ExitStallProbe.$name" --stall-after-results
    finish "$name" 120
    out="$work/$name.out"
    [ "$status" != 124 ] || fail "$name: the stalled program was not ended in 120 s"
    grep -q "results are complete, but its process .* still runs" "$out" || fail "$name: the stall was not reported"
    grep -qE '^    [0-9]+ +[^ ]+ +[SRD] ' "$out" || fail "$name: the report names no thread with its state"
    grep -q "the verdict is that of the test's results: $verdict" "$out" || fail "$name: no verdict from the results"
    [ "$status" = "$want" ] || fail "$name: exit status $status, not $want"
    echo "$name: ended after $((SECONDS - began)) s with status $status"
done

# Stalled before its results: still running well after its main thread
# ended, then, at the limit, failed and ended.
start early --gtest_filter=ExitStallProbe.StallsBeforeItsResults
for _ in $(seq 240); do
    [ -n "$(stalled)" ] && break
    kill -0 "$test" 2>/dev/null || break
    sleep 0.5
done
pids=$(stalled)
[ -n "$pids" ] || { finish early 1; fail "early: the probe's main thread did not end while the rest ran on"; }
sleep 12  # more than twice the time the harness gives a process stalled after its results
kill -0 "$test" 2>/dev/null || { finish early 1; fail "early: a program without complete results was ended early"; }
finish early 0
grep -q "results are complete" "$work/early.out" && fail "early: reported as complete"
for _ in $(seq 100); do
    left=$(started)
    [ -z "$left" ] && break
    sleep 0.2
done
[ -z "$left" ] || fail "early: the stalled process $left was left running after the test's end"
echo "early: ran on until its limit; nothing of it is left"
