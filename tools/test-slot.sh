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
# test's output 20 s before a limit over 30 s (VZ_TEST_TIMEOUT, tools/slot-dump.sh;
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
#
# A test program's watchdog (tests/support/output/watchdog.cpp) says in a
# mark file of the slot when it fires. A program still running 30 s after
# that could not end itself (its end needs the wineserver, which then no
# longer answered): its processes and their server are written into the
# output, and it is ended. A slot whose wineserver does not answer then is
# of no use to later tests: its server is ended and the slot marked, and
# every later test on it fails at once, saying why.
#
# Wine 8's wineserver now and then aborts on a race in its socket polling
# ("complete_async_poll: Assertion `output->count == signaled_count'
# failed", a defect of that Wine). Every Wine process of the server then
# ends, or waits for ever with the Windows clock standing still. The
# servers' own output is kept in the slot's and the network-namespace
# prefix's wineserver.log (tools/wine-test.sh, tools/netns-run.sh). A test
# during which a server of its slot aborted is ended at once, the slot's
# server is started again, and the test runs once more, saying why (at most
# three runs in all). A journey, whose program runs on a server of its own,
# says so with its exit status (75). A slot whose server has ended is
# started again before its next test.
#
# Every test pays for what this script does, on a machine that may be
# loaded, where starting a program is what costs: it starts one grep to find
# the test's processes when the test starts and one when it ends; until the
# test's results are written, the watcher only checks each second that the
# test still runs.
TOOLS=$(cd "${0%/*}" && pwd)
source "$TOOLS/processes.sh"
export VZ_TEST_STARTED="${VZ_TEST_STARTED:-$EPOCHSECONDS}"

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

# The live processes tagged for this slot, in `pids`: those this test
# started (mine) or those of tests other than the caller's (left).
tagged() {
    local entry owner
    pids=()
    find_processes "VZ_SLOT_TEST=$slot#"
    for entry in "${found[@]}"; do
        owner=${entry#*$'\t'VZ_SLOT_TEST=}
        if [ "$1" = mine ]; then [ "$owner" = "$tag" ]; else [ "$owner" != "$outer" ]; fi &&
            pids+=("${entry%%$'\t'*}")
    done
}
describe() {
    local pid
    for pid; do
        read_command "$pid"
        printf '  %s %s\n' "$pid" "${command_line:0:100}"
    done
}
# True while the process runs (a zombie has ended).
alive() { read_stat "$1" && [ "${stat_fields[0]}" != Z ]; }
# Ends the given processes at once and waits, at most 5 s, until they are gone.
end_all() {
    [ $# -gt 0 ] || return 0
    kill -9 "$@" 2>/dev/null
    local pid i
    for ((i = 0; i < 50; i++)); do
        for pid; do alive "$pid" && break; pid=""; done
        [ -z "$pid" ] && return 0
        sleep 0.1
    done
}
# Ends every tagged process of the kind given (see tagged), in rounds, since
# a process may start another while it is ended.
end_tagged() {
    local which=$1 heading=$2 round
    for round in 1 2 3; do
        tagged "$which"
        [ ${#pids[@]} -gt 0 ] || return 0
        [ "$round" -gt 1 ] || { echo "$heading"; describe "${pids[@]}"; }
        end_all "${pids[@]}"
    done
}

# The slot's wineserver (tools/wine-test.sh writes its pid), started again
# where it has ended; its pid in $server, empty where the slot has none.
server=""
ensure_server() {
    local comm="" said
    server=""
    [ -n "${WINESERVER:-}" ] && [ -f "$slot/server.pid" ] || return 0
    read -r server 2>/dev/null <"$slot/server.pid"
    [ -n "$server" ] && read -r comm 2>/dev/null <"/proc/$server/comm" && [[ $comm == wineserver* ]] &&
        return 0
    said=$(last_abort "$slot/wineserver.log")
    echo "[test-slot] slot $id: its wineserver had ended${said:+ ($said)}: started again" >&2
    # Not the test's: no tag, no pipe of CTest's.
    env -u VZ_SLOT_TEST "$WINESERVER" -p </dev/null >>"$slot/wineserver.log" 2>&1 5>&- 8>&-
    servers_of "$WINEPREFIX"
    server=${servers[0]:-}
    echo "$server" >"$slot/server.pid"
}
# The servers' logs, and their lengths in lines at the run's start in
# `log_lines` (read with the shell's builtins: every test pays for this).
server_logs=("$slot/wineserver.log")
[ -z "${VZ_NETNS_PREFIX:-}" ] || server_logs+=("$VZ_NETNS_PREFIX/wineserver.log")
note_log_lines() {
    local f
    local -a lines
    log_lines=()
    for f in "${server_logs[@]}"; do
        lines=()
        mapfile -t lines 2>/dev/null <"$f"
        log_lines+=("${#lines[@]}")
    done
}
# The last abort a server's log says of (after a number of lines), empty
# without one.
last_abort() {
    tail -n +$((${2:-0} + 1)) "$1" 2>/dev/null | grep -a -E 'Assertion|abort' | tail -n 1
}
# What a server of the slot said of an abort since the run began.
abort_since() {
    local i said
    for i in "${!server_logs[@]}"; do
        said=$(last_abort "${server_logs[i]}" "${log_lines[i]}")
        [ -z "$said" ] || { echo "$said"; return 0; }
    done
    return 1
}

if [ -s "$slot/broken" ]; then
    echo "[test-slot] slot $id cannot run tests: $(<"$slot/broken")" >&2
    exit 1
fi
end_tagged left "[test-slot] slot $id: processes an earlier test left, ended now:" >&2

# A test program run by the slot itself (not by a script that runs some).
results=""
case ${1##*/} in
    wine.sh | netns-run.sh)
        for a; do
            case $a in --gtest_filter=*) results="$slot/results-$$.xml" ;; esac
        done ;;
esac
stalled="$slot/stalled-$$"
mark=""
[ -z "$results" ] || mark="$slot/watchdog-$$"
rm -f "$results" "$stalled" "$mark"

# True once gtest has written its whole report (at the program's end).
complete() {
    [ -n "$results" ] && [ -s "$results" ] || return 1
    local -a lines
    mapfile -t lines 2>/dev/null <"$results"
    [[ ${lines[-1]:-} == *'</testsuites>'* ]]
}
# True when the report holds no failed test and no failure outside a test.
passed() {
    local head
    head=$(grep -m 1 '<testsuites ' "$results") || return 1
    [[ $head == *' failures="0" '* && $head == *' errors="0" '* ]] && ! grep -q '<failure' "$results"
}
kExitStallSeconds=5
# The harness's own test of it sets a shorter time (VZ_UNENDABLE_SECONDS).
kUnendableSeconds=${VZ_UNENDABLE_SECONDS:-30}
# Ends a test program whose watchdog fired kUnendableSeconds ago and that
# still runs (see the head of this file); $fired_at is when it fired, -1
# once this has run.
end_unendable() {
    local said=""
    if [ "$fired_at" = 0 ]; then
        read -r -d '' said 2>/dev/null <"$mark"
        [[ $said == *fired* ]] && fired_at=$EPOCHSECONDS
        return 0
    fi
    [ "$fired_at" -gt 0 ] && [ $((EPOCHSECONDS - fired_at)) -ge $kUnendableSeconds ] || return 0
    local at=$fired_at
    fired_at=-1
    echo "[test-slot] slot $id: the test program's watchdog fired $kUnendableSeconds s ago and the" \
        "program still runs: it cannot end itself; its processes and their wineserver, then ended:"
    tagged mine
    local -a test_pids=("${pids[@]}")
    # The slot's own server, asked before the test ends: this script's end
    # follows the test's. (A test's network namespace has a server of its
    # own, which ends with the test.) Asked while the dump runs: both wait
    # on a server that may not answer.
    local asked=""
    servers_of "$WINEPREFIX"
    if [ ${#servers[@]} -gt 0 ]; then
        server_answers &
        asked=$!
    fi
    "$TOOLS/slot-dump.sh" --process "${test_pids[@]}"
    if [ -n "$asked" ] && ! wait "$asked"; then
        echo "the wineserver of slot $id (${servers[*]}) did not answer in 12 s after a test's watchdog" \
            "fired at $(date -u -d "@$at" +%H:%M:%S 2>/dev/null); its test: $command" >"$slot/broken"
        echo "[test-slot] slot $id: $(<"$slot/broken"): ended; the slot runs no more tests"
        kill -9 "${servers[@]}" 2>/dev/null
        server=""  # ended here, not by a fault of its own
    fi
    end_tagged mine "[test-slot] ended:"
}
# True when the slot's wineserver answers within 12 s (winedbg asks it for
# its processes).
server_answers() {
    WINEDEBUG=-all timeout -k 2 12 "$TOOLS/wine.sh" winedbg --command "info process" \
        </dev/null >/dev/null 2>&1
    [ $? != 124 ]
}

# Ends the test's processes stalled in their exit after the results were
# written (see the head of this file); leaves $stalled behind when it did.
end_exit_stalls() {
    local entry pid
    local -A still=()
    find_processes --stalled "VZ_SLOT_TEST=$tag"
    for entry in "${found[@]}"; do
        [ "${entry#*$'\t'}" = "VZ_SLOT_TEST=$tag" ] || continue
        pid=${entry%%$'\t'*}
        still[$pid]=1
        : "${ended_at[$pid]:=$EPOCHSECONDS}"
        [ $((EPOCHSECONDS - ended_at[$pid])) -ge $kExitStallSeconds ] || continue
        echo "[test-slot] slot $id: the test's results are complete, but its process $pid still runs" \
            "$kExitStallSeconds s after its main thread ended; its threads, then ended:"
        "$TOOLS/slot-dump.sh" --process "$pid"
        # Marked first: the test's end follows the kill at once.
        echo "$pid" >>"$stalled"
        kill -9 "$pid" 2>/dev/null
    done
    for pid in "${!ended_at[@]}"; do
        [ -n "${still[$pid]:-}" ] || unset "ended_at[$pid]"
    done
}

watch() {
    trap '' PIPE
    local wrapper=$1 command=$2 limit=${VZ_TEST_TIMEOUT:-0} dump_at=0 dump="" fired_at=0 said
    local -A ended_at=()
    [ "$limit" -gt 30 ] && dump_at=$((VZ_TEST_STARTED + limit - 20))
    while alive "$wrapper"; do
        complete && end_exit_stalls
        [ -z "$mark" ] || end_unendable
        if [ -n "$server" ] && [ ! -e "/proc/$server" ]; then
            : >"$crashed"
            said=$(last_abort "$slot/wineserver.log" "${log_lines[0]}")
            echo "[test-slot] slot $id: its wineserver ended during the test${said:+ ($said)}; the test is ended"
            server=""
            end_tagged mine "[test-slot] ended:"
        fi
        if [ "$dump_at" -gt 0 ] && [ "$EPOCHSECONDS" -ge "$dump_at" ]; then
            # Into a file too: the test may be killed before it is done.
            dump="$slot/dump-$(date -u +%H%M%S).log"
            echo "[test-slot] slot $id: the test still runs 20 s before its limit of $limit s;" \
                "its slot (also in $dump):"
            "$TOOLS/slot-dump.sh" "$slot" "$tag" 2>&1 | tee -p "$dump" &
            dump_at=0
        fi
        sleep 1 >/dev/null 2>&1  # holding no pipe of the test's
    done
    # CTest ended the test at its limit: what the test started goes too,
    # once the dump (bounded in time) has shown where it stood.
    exec >>"$slot/ended.log" 2>&1
    echo "[test-slot] $(date -u +%H:%M:%S) the test ($command) was killed at its limit"
    [ -z "$dump" ] || { wait; echo "[test-slot] its slot before the limit: $dump"; }
    end_tagged mine "[test-slot] ended what it had started:"
    rm -f "$results" "$stalled" "$mark" "$crashed"
    tagged mine
    if [ ${#pids[@]} = 0 ]; then
        echo "[test-slot] $(date -u +%H:%M:%S) nothing the test started runs any more"
    else
        echo "[test-slot] $(date -u +%H:%M:%S) still running, though ended three times:"
        describe "${pids[@]}"
    fi
}
crashed="$slot/crashed-$$"
exec 5<&0
# One run of the command, its watcher outside the test's process tree
# (CTest kills the whole tree at the limit); its exit status in rc.
run_once() {
    rm -f "$results" "$stalled" "$mark" "$crashed"
    note_log_lines
    watcher=$( (watch $$ "${command:0:160}" </dev/null >&2 & echo $!) )
    (
        export VZ_SLOT_TEST=$tag
        # A Windows path: the program runs under Wine.
        [ -z "$results" ] || export GTEST_OUTPUT="xml:Z:${results//\//\\}"
        [ -z "$mark" ] || export VZ_WATCHDOG_MARK="Z:${mark//\//\\}"
        run "$@" <&5 5<&-
    ) &
    wait $!
    rc=$?
    kill "$watcher" 2>/dev/null
    end_tagged mine "[test-slot] still running after the test, ended now:" >&2
    if [ -e "$stalled" ]; then
        if passed; then rc=0; else rc=1; fi
        echo "[test-slot] slot $id: the verdict is that of the test's results:" \
            "$([ $rc = 0 ] && echo passed || echo failed)" >&2
    fi
}
command="$*"
said=""
ensure_server
run_once "$@"
# A journey says so with its exit status (tests/journeys/journeys.py).
kWineAborted=75
# Runs the test may have, each after an abort of Wine's in the one before.
kRuns=3
for ((runs = 1; runs < kRuns; runs++)); do
    [ "$rc" != 0 ] && [ ! -s "$slot/broken" ] &&
        { [ "$rc" = $kWineAborted ] || [ -e "$crashed" ] || said=$(abort_since); } || break
    echo "[test-slot] slot $id: a wineserver of the test aborted during it${said:+ ($said)}," \
        "a defect of Wine's, not the test's: the test runs once more" >&2
    said=""
    ensure_server
    run_once "$@"
done
rm -f "$results" "$stalled" "$mark" "$crashed"
exit $rc
