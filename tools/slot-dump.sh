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

# The slot's processes in `pids`, and in `serving` the prefixes whose
# wineserver runs.
declare -A serving=()
slot_pids() {
    local entry pid prefix comm
    local -A wanted=() listed=()
    wanted["VZ_SLOT_TEST=$tag"]=1
    for prefix in "${prefixes[@]}"; do wanted["WINEPREFIX=$prefix"]=1; done
    find_processes "${!wanted[@]}"
    serving=()
    for entry in "${found[@]}"; do
        [ -n "${wanted[${entry#*$'\t'}]:-}" ] || continue
        pid=${entry%%$'\t'*}
        # Not this script and its own helpers.
        read_stat "$pid" || continue
        [ "$pid" = $$ ] || [ "${stat_fields[1]}" = $$ ] || listed[$pid]=1
        if [[ $entry == *$'\t'WINEPREFIX=* ]] && read -r comm 2>/dev/null <"/proc/$pid/comm" &&
            [[ $comm == wineserver* ]]; then
            serving[${entry#*$'\t'WINEPREFIX=}]=1
        fi
    done
    mapfile -t pids < <(printf '%s\n' "${!listed[@]}" | sort -n)
}

# One line per thread: tid, name, state, wchan, syscall (number and first
# arguments), user+system ticks, run-queue wait (ns), voluntary/involuntary
# switches. Builtins only: the machine may be loaded when this runs.
threads() {
    local pid=$1 t state ticks comm wchan sched vol invol line
    local -a status calls
    for t in /proc/"$pid"/task/*; do
        read_stat "$pid/task/${t##*/}" || continue
        state=${stat_fields[0]} ticks=$((stat_fields[11] + stat_fields[12]))
        comm="" wchan="" sched="" vol="" invol=""
        read -r comm 2>/dev/null <"$t/comm"
        read -r wchan 2>/dev/null <"$t/wchan"
        read -r _ sched _ 2>/dev/null <"$t/schedstat"
        read -r -a calls 2>/dev/null <"$t/syscall"
        # The switches are the last lines of the status.
        mapfile -t status 2>/dev/null <"$t/status"
        for line in "${status[@]: -2}"; do
            case $line in
                voluntary_ctxt_switches:*) vol=${line##*[[:space:]]} ;;
                nonvoluntary_ctxt_switches:*) invol=${line##*[[:space:]]} ;;
            esac
        done
        printf '    %-7s %-16s %s %-26s cpu=%-6s waited=%-12s switches=%-10s syscall=%s\n' \
            "${t##*/}" "$comm" "$state" "${wchan:-?}" "$ticks" "${sched:-?}" "$vol/$invol" \
            "${calls[*]:0:4}"
    done
}

describe() {
    local pid
    for pid; do
        read_stat "$pid" || continue
        read_command "$pid"
        printf '  pid %s (parent %s): %s\n' "$pid" "${stat_fields[1]}" "${command_line:0:120}"
        threads "$pid"
    done
}
look() {
    slot_pids
    describe "${pids[@]}"
}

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
# The server's view: the processes and threads it knows, per prefix, all
# prefixes asked at once, each bounded in time, since a stalled server does
# not answer.
views=$(mktemp -d)
trap 'rm -rf "$views"' EXIT
asking=()
for i in "${!prefixes[@]}"; do
    # winedbg would start a server for a prefix that has none.
    [ -n "${serving[${prefixes[i]}]:-}" ] || continue
    WINEPREFIX=${prefixes[i]} WINEDEBUG=-all timeout -k 2 12 "$(dirname "$0")/wine.sh" winedbg \
        --command "info thread" </dev/null >"$views/$i" 2>&1 &
    asking[i]=$!
done
for i in "${!asking[@]}"; do
    wait "${asking[i]}"
    rc=$?
    echo "[slot-dump] the wineserver of ${prefixes[i]##*/}: info thread"
    head -300 "$views/$i"
    [ "$rc" != 124 ] || echo "[slot-dump] no answer from the server in 12 s"
done
# A second look a few seconds on: a thread whose CPU time and switches stay
# the same was not woken in between.
[ $((SECONDS - started)) -ge 3 ] || sleep $((3 - (SECONDS - started)))
echo "[slot-dump] $(date -u +%H:%M:%S) the same $((SECONDS - started)) s later"
look
echo "[slot-dump] end"
