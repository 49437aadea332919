#!/usr/bin/env bash
# Prints the Linux side of every process of a test slot, for a test that is
# about to reach its limit:
#   tools/slot-dump.sh <slot dir> <test tag>
# The slot's processes are those of its prefixes (the slot's wineserver, its
# desktop and services, the network-namespace prefix's server) and those the
# test started (tagged by tools/test-slot.sh). For each thread: its state,
# the kernel function it sleeps in (wchan), the system call it is in, the
# CPU time it had and how long it waited to run; then the wineserver's own
# list of processes and threads (winedbg), bounded in time, since a stalled
# server does not answer; then the threads again, to tell a thread that runs
# from one that is never woken.
#   tools/slot-dump.sh --process <pid...>
# prints the same for the given processes alone.
set -u
source "$(dirname "$0")/processes.sh"

slot_pids() {
    {
        processes_with "VZ_SLOT_TEST=$tag" | awk -F '\t' -v e="VZ_SLOT_TEST=$tag" '$2 == e'
        for p in "${prefixes[@]}"; do
            processes_with "WINEPREFIX=$p" | awk -F '\t' -v e="WINEPREFIX=$p" '$2 == e'
        done
    } | cut -f1 | sort -nu | while read -r pid; do
        # Not this script and its own helpers.
        local stat
        read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
        read -r -a f <<<"${stat##*) }"
        [ "$pid" = $$ ] || [ "${f[1]}" = $$ ] || echo "$pid"
    done
}

server_runs() {
    local pid
    for pid in $(grep -lazxF -e "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        case $(cat "/proc/$pid/comm" 2>/dev/null) in wineserver*) return 0 ;; esac
    done
    return 1
}

# One line per thread: tid, name, state, wchan, syscall (number and first
# arguments), user+system ticks, run-queue wait (ns), voluntary/involuntary
# switches. Builtins only: the machine may be loaded when this runs.
threads() {
    local pid=$1 t stat state utime stime comm wchan sched syscall line vol invol
    local -a f
    for t in /proc/"$pid"/task/*; do
        read -r stat 2>/dev/null <"$t/stat" || continue
        # The name may hold spaces: the fields after it start past ") ".
        read -r -a f <<<"${stat##*) }"
        state=${f[0]} utime=${f[11]} stime=${f[12]}
        read -r comm 2>/dev/null <"$t/comm"
        read -r wchan 2>/dev/null <"$t/wchan"
        read -r _ sched _ 2>/dev/null <"$t/schedstat"
        read -r syscall 2>/dev/null <"$t/syscall"
        vol="" invol=""
        while read -r line; do
            case $line in
                voluntary_ctxt_switches:*) vol=${line##*[[:space:]]} ;;
                nonvoluntary_ctxt_switches:*) invol=${line##*[[:space:]]} ;;
            esac
        done 2>/dev/null <"$t/status"
        read -r -a f <<<"$syscall"
        printf '    %-7s %-16s %s %-26s cpu=%-6s waited=%-12s switches=%-10s syscall=%s\n' \
            "${t##*/}" "$comm" "$state" "${wchan:-?}" "$((utime + stime))" "${sched:-?}" "$vol/$invol" \
            "${f[*]:0:4}"
    done
}

describe() {
    local pid stat cmd
    local -a f
    for pid; do
        [ -d "/proc/$pid" ] || continue
        read -r stat 2>/dev/null <"/proc/$pid/stat"
        read -r -a f <<<"${stat##*) }"
        cmd=$(command_of "$pid")
        printf '  pid %s (parent %s): %s\n' "$pid" "${f[1]}" "${cmd:0:120}"
        threads "$pid"
    done
}
look() { describe $(slot_pids); }

if [ "${1:-}" = --process ]; then
    shift
    describe "$@"
    exit 0
fi
dir=$1
tag=$2
source "$dir/env" 2>/dev/null
prefixes=("$dir/prefix" "$dir/netns-prefix")

echo "[slot-dump] $(date -u +%H:%M:%S) load: $(cat /proc/loadavg)"
echo "[slot-dump] threads: tid name state wchan cpu-ticks run-queue-wait switches(vol/invol) syscall"
look
started=$SECONDS
# The server's view: the processes and threads it knows, per prefix.
for p in "${prefixes[@]}"; do
    # winedbg would start a server for a prefix that has none.
    server_runs "$p" || continue
    echo "[slot-dump] the wineserver of ${p##*/}: info thread"
    WINEPREFIX=$p WINEDEBUG=-all timeout -k 2 8 "$(dirname "$0")/wine.sh" winedbg --command "info thread" \
        </dev/null 2>&1 | head -300
    [ "${PIPESTATUS[0]}" != 124 ] || echo "[slot-dump] no answer from the server in 8 s"
done
# A second look a few seconds on: a thread whose CPU time and switches stay
# the same was not woken in between.
[ $((SECONDS - started)) -ge 3 ] || sleep $((3 - (SECONDS - started)))
echo "[slot-dump] $(date -u +%H:%M:%S) the same $((SECONDS - started)) s later"
look
echo "[slot-dump] end"
