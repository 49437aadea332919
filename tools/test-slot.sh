#!/usr/bin/env bash
# Runs a test command in the slot CTest gave the test:
#   tools/test-slot.sh <command...>
# tools/wine-test.sh starts an Xvfb, a wineserver and prefixes per slot and
# offers the slots to CTest as "display" resources; CTest names the one it
# allocated in CTEST_RESOURCE_GROUP_0_DISPLAY ("id:3,slots:1"). The command
# then runs with that slot's DISPLAY, WINEPREFIX and VZ_NETNS_PREFIX. Without
# an allocation (ctest listing the tests) it runs in the environment as is.
# VZ_TEST_STARTED is when the test began, for the test programs' watchdog.
# With VZ_TEST_TIMES set to a file, a line "wall user system command" is
# added to it per run: a test whose wall time is mostly neither is waiting.
#
# Nothing a test starts outlives it. Everything the command starts carries
# VZ_SLOT_TEST=<slot>#<this script's pid> in its environment, Wine's
# detached processes and servers included, which CTest's kill at the limit
# does not reach. When the command ends, what is left of it is ended; when
# CTest kills this script, a watcher outside the test's process tree ends it.
# A test first ends whatever an earlier test on the slot left, and says so.
# The watcher also writes the Linux side of the slot's processes into the
# test's output 20 s before the limit (VZ_TEST_TIMEOUT, tools/slot-dump.sh;
# kept in <slot>/dump-<time>.log), so that a test that stalls leaves
# evidence of where it stood.
#
# A test program (tools/wine.sh or tools/netns-run.sh with --gtest_filter)
# writes its results as gtest's XML report into the slot. Under Wine such a
# program now and then stalls in its exit after its main thread has ended:
# the threads the system was to end wait on the wineserver for ever. Once its results are complete, a process
# of the test whose main thread has ended and whose other threads still wait
# 5 s later is ended, its threads' states said on stderr, and the results
# give the verdict. A program that stalls before its results are complete is
# left to CTest's limit and fails.
TOOLS=$(cd "$(dirname "$0")" && pwd)
source "$TOOLS/processes.sh"
export VZ_TEST_STARTED="${VZ_TEST_STARTED:-$(date +%s)}"

run() {
    [ -n "${VZ_TEST_TIMES:-}" ] || exec "$@"
    TIMEFORMAT="%R %U %S"
    exec 3>&2 4>&1
    local took rc
    took=$({ time "$@" 1>&4 2>&3 3>&- 4>&-; } 2>&1)
    rc=$?
    printf '%s %s\n' "$took" "${*##*/}" >>"$VZ_TEST_TIMES"
    exit $rc
}

id=${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}
id=${id%%,*}
if [ -z "$id" ] || [ -z "${VZ_SLOTS:-}" ]; then
    run "$@"
fi
slot="$VZ_SLOTS/slot-$id"
source "$slot/env"

# A test run from within a test of the slot (the harness's own tests) keeps
# its caller's processes.
outer=${VZ_SLOT_TEST:-}
tag="$slot#$$"

# "pid tag" of every live process tagged for this slot.
tagged() {
    processes_with "VZ_SLOT_TEST=$slot#" | sed 's/\tVZ_SLOT_TEST=/ /'
}
describe() {
    local pid
    for pid; do
        printf '  %s %s\n' "$pid" "$(command_of "$pid" | cut -c1-100)"
    done
}
# True while the process runs (a zombie has ended).
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}
# Ends the given processes at once and waits, at most 5 s, until they are gone.
end_all() {
    [ $# -gt 0 ] || return 0
    kill -9 "$@" 2>/dev/null
    local pid
    for _ in $(seq 50); do
        for pid; do alive "$pid" && break; pid=""; done
        [ -z "$pid" ] && return 0
        sleep 0.1
    done
}
# Ends every process carrying the tags awk's filter selects, in rounds, since
# a process may start another while it is ended.
end_tagged() {
    local filter=$1 heading=$2 pids
    for round in 1 2 3; do
        pids=($(tagged | awk -v t="$tag" -v o="$outer" "$filter {print \$1}"))
        [ ${#pids[@]} -gt 0 ] || return 0
        [ "$round" -gt 1 ] || { echo "$heading"; describe "${pids[@]}"; }
        end_all "${pids[@]}"
    done
}

end_tagged '$2 != o' "[test-slot] slot $id: processes an earlier test left, ended now:" >&2

# A test program run by the slot itself (not by a script that runs some).
results=""
case ${1##*/} in
    wine.sh | netns-run.sh)
        for a; do
            case $a in --gtest_filter=*) results="$slot/results-$$.xml" ;; esac
        done ;;
esac
stalled="$slot/stalled-$$"
rm -f "$results" "$stalled"

# True once gtest has written its whole report.
complete() { [ -n "$results" ] && tail -c 64 "$results" 2>/dev/null | grep -q '</testsuites>'; }
# True when the report holds no failed test and no failure outside a test.
passed() {
    local head
    head=$(grep -m 1 '<testsuites ' "$results") || return 1
    [[ $head == *' failures="0" '* && $head == *' errors="0" '* ]] && ! grep -q '<failure' "$results"
}
# True while the process's main thread has ended and another still runs.
main_thread_ended() {
    local tasks=(/proc/"$1"/task/*)
    ! alive "$1" && [ -e "/proc/$1" ] && [ ${#tasks[@]} -gt 1 ]
}
kExitStallSeconds=5
# Ends the test's processes stalled in their exit after the results were
# written (see the head of this file); leaves $stalled behind when it did.
end_exit_stalls() {
    local pid now
    now=$(date +%s)
    for pid in $(tagged | awk -v t="$tag" '$2 == t {print $1}'); do
        if ! main_thread_ended "$pid"; then
            unset "ended_at[$pid]"
            continue
        fi
        : "${ended_at[$pid]:=$now}"
        [ $((now - ended_at[$pid])) -ge $kExitStallSeconds ] || continue
        echo "[test-slot] slot $id: the test's results are complete, but its process $pid still runs" \
            "$kExitStallSeconds s after its main thread ended; its threads, then ended:"
        "$TOOLS/slot-dump.sh" --process "$pid"
        # Marked first: the test's end follows the kill at once.
        echo "$pid" >>"$stalled"
        kill -9 "$pid" 2>/dev/null
    done
}

watch() {
    trap '' PIPE
    local wrapper=$1 command=$2 limit=${VZ_TEST_TIMEOUT:-0} dump_at=0 dump=""
    local -A ended_at=()
    [ "$limit" -gt 40 ] && dump_at=$((VZ_TEST_STARTED + limit - 20))
    while alive "$wrapper"; do
        complete && end_exit_stalls
        if [ "$dump_at" -gt 0 ] && [ "$(date +%s)" -ge "$dump_at" ]; then
            echo "[test-slot] slot $id: the test still runs 20 s before its limit of $limit s; its slot:"
            # Into a file too: the test may be killed before it is done.
            dump="$slot/dump-$(date -u +%H%M%S).log"
            "$TOOLS/slot-dump.sh" "$slot" "$tag" 2>&1 | tee -p "$dump" &
            dump_at=0
        fi
        sleep 1 >/dev/null 2>&1  # holding no pipe of the test's
    done
    # CTest ended the test at its limit: what the test started goes too.
    exec >>"$slot/ended.log" 2>&1
    echo "[test-slot] $(date -u +%H:%M:%S) the test ($command) was killed at its limit"
    [ -z "$dump" ] || echo "[test-slot] its slot before the limit: $dump"
    end_tagged '$2 == t' "[test-slot] ended what it had started:"
    rm -f "$results" "$stalled"
}
# Outside the test's process tree (CTest kills the whole tree at the limit).
watcher=$( (watch $$ "$(echo "$*" | cut -c1-160)" </dev/null >&2 & echo $!) )

exec 5<&0
(
    export VZ_SLOT_TEST=$tag
    # A Windows path: the program runs under Wine.
    [ -z "$results" ] || export GTEST_OUTPUT="xml:Z:${results//\//\\}"
    run "$@" <&5 5<&-
) &
wait $!
rc=$?
kill "$watcher" 2>/dev/null
end_tagged '$2 == t' "[test-slot] still running after the test, ended now:" >&2
if [ -e "$stalled" ]; then
    if passed; then rc=0; else rc=1; fi
    echo "[test-slot] slot $id: the verdict is that of the test's results:" \
        "$([ $rc = 0 ] && echo passed || echo failed)" >&2
fi
rm -f "$results" "$stalled"
exit $rc
