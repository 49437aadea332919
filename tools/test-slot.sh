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
TOOLS=$(cd "$(dirname "$0")" && pwd)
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
    grep -azHF -e "VZ_SLOT_TEST=$slot#" /proc/[0-9]*/environ 2>/dev/null | tr '\0' '\n' |
        sed -n 's|^/proc/\([0-9]*\)/environ:VZ_SLOT_TEST=\(.*\)$|\1 \2|p'
}
describe() {
    local pid
    for pid; do
        printf '  %s %s\n' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-100)"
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

watch() {
    trap '' PIPE
    local wrapper=$1 command=$2 limit=${VZ_TEST_TIMEOUT:-0} dump_at=0 dump=""
    [ "$limit" -gt 40 ] && dump_at=$((VZ_TEST_STARTED + limit - 20))
    while alive "$wrapper"; do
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
}
# Outside the test's process tree (CTest kills the whole tree at the limit).
watcher=$( (watch $$ "$(echo "$*" | cut -c1-160)" </dev/null >&2 & echo $!) )

exec 5<&0
(
    export VZ_SLOT_TEST=$tag
    run "$@" <&5 5<&-
) &
wait $!
rc=$?
kill "$watcher" 2>/dev/null
end_tagged '$2 == t' "[test-slot] still running after the test, ended now:" >&2
exit $rc
