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
# prints the same for the given processes alone, with each thread's kernel
# stack, the wineserver of their prefix (its threads and kernel stacks) and
# a Windows-side backtrace of every thread of theirs (winedbg attaches,
# bounded in time), then the threads and the server again.
set -u
source "$(dirname "$0")/processes.sh"
REPO=$(cd "$(dirname "$0")/.." && pwd)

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
    pids=()
    # No process is no pid: an empty pid would read /proc/stat as one.
    [ ${#listed[@]} = 0 ] || mapfile -t pids < <(printf '%s\n' "${!listed[@]}" | sort -n)
}

# One line per thread: tid, name, state, wchan, syscall (number and first
# arguments), user+system ticks, run-queue wait (ns), voluntary/involuntary
# switches. Builtins only: the machine may be loaded when this runs.
threads() {
    local pid=$1 t state ticks comm wchan sched vol invol line
    local -a status calls stack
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
        if [ "$stacks" = 1 ]; then
            # The kernel's own view of where the thread sleeps, below the
            # system call (readable as root only).
            mapfile -t stack 2>/dev/null <"$t/stack"
            for line in "${stack[@]:0:12}"; do printf '        %s\n' "$line"; done
        fi
    done
}
stacks=0

# second_look <command...>: runs the command at least 3 s after `started`,
# under a heading: a thread whose CPU time and switches stay the same was
# not woken in between.
second_look() {
    [ $((SECONDS - started)) -ge 3 ] || sleep $((3 - (SECONDS - started)))
    echo "[slot-dump] $(date -u +%H:%M:%S) the same $((SECONDS - started)) s later"
    "$@"
    echo "[slot-dump] end"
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

# Windows-side backtraces of every thread of the given processes: winedbg
# lists the prefix's threads, then attaches to each process of the same
# program name, backtraces its threads and detaches. Both bounded in time: a
# stalled server does not answer, and attaching starts a thread in the
# process, which waits when the process's loader lock is held.
backtraces() {
    local prefix=$1 pid name line wpid="" listing script rc
    shift
    local -A names=() files=()
    local -a attach=() asked=()
    for pid; do
        read_command "$pid"
        name=${command_line%%.exe*}
        [ -z "$name" ] || [ ! -f "$name.exe" ] || files[${name##*/}]=$name.exe
        name=${name##*[\\/]}
        [ -z "$name" ] || names[${name,,}.exe]=1
    done
    listing=$(mktemp)
    script=$(mktemp)
    WINEPREFIX=$prefix WINEDEBUG=-all timeout -k 2 15 "$(dirname "$0")/wine.sh" winedbg \
        --command "info thread" </dev/null >"$listing" 2>&1
    rc=$?
    if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
        echo "[slot-dump] winedbg: no list of threads from the server in 15 s (a stalled server)"
        rm -f "$listing" "$script"
        return
    fi
    # "<pid> <name>" lines, each followed by "<tab><tid> <priority> <name>".
    while IFS= read -r line; do
        if [[ $line =~ ^([0-9a-f]{8})\ (.*)$ ]]; then
            [ -z "$wpid" ] || echo detach >>"$script"
            wpid=""
            name=${BASH_REMATCH[2],,}
            name=${name##*[\\/]}
            [ -z "${names[$name]:-}" ] || { wpid=${BASH_REMATCH[1]}; attach+=("$wpid"); echo "attach 0x$wpid" >>"$script"; }
        elif [ -n "$wpid" ] && [[ $line =~ ^[[:space:]]+([0-9a-f]{8}) ]]; then
            echo "bt 0x${BASH_REMATCH[1]}" >>"$script"
            asked+=("${BASH_REMATCH[1]} of process $wpid")
        elif [ -n "$wpid" ]; then
            echo detach >>"$script"
            wpid=""
        fi
    done <"$listing"
    [ -z "$wpid" ] || echo detach >>"$script"
    echo quit >>"$script"
    if [ ${#attach[@]} = 0 ]; then
        echo "[slot-dump] winedbg: the server lists no process named ${!names[*]}:"
        head -60 "$listing"
    else
        echo "[slot-dump] winedbg: backtraces of the threads of process(es) ${attach[*]} (${!names[*]})"
        # Each "bt" answers with a backtrace or with "Unknown thread id": the
        # answers name their thread in the order asked.
        WINEPREFIX=$prefix WINEDEBUG=-all timeout -k 2 40 "$(dirname "$0")/wine.sh" winedbg \
            --file "$script" </dev/null >"$listing" 2>&1
        rc=$?
        for name in "${!files[@]}"; do symbolize "$name" "${files[$name]}" "$listing"; done
        awk -v asked="${asked[*]/%/,}" '
            BEGIN { n = split(asked, names, ", *") }
            /^Backtrace:/ { print "Backtrace of thread " names[++i] ":"; next }
            /^Unknown thread id/ { ++i }
            { print }' "$listing" | head -400
        [ "$rc" != 124 ] && [ "$rc" != 137 ] || echo "[slot-dump] winedbg: no end of the backtraces in 40 s" \
            "(a stalled server, or the process's loader lock held: the thread attaching starts in it waits)"
    fi
    rm -f "$listing" "$script"
}

# symbolize <module> <file> <backtraces>: winedbg reads no symbols of our
# own programs (they are in a separate file the MinGW tools read), so their
# frames ("in vantalo (+0x5aa205)") get the function and line from
# addr2line, in place.
symbolize() {
    local module=${1,,} file=$2 out=$3 base tool
    local -a offsets=()
    case $(objdump -f "$file" 2>/dev/null) in
        *x86-64*) tool=x86_64-w64-mingw32 ;;
        *i386*) tool=i686-w64-mingw32 ;;
        *) return ;;
    esac
    command -v "$tool-addr2line" >/dev/null || return
    base=$("$tool-objdump" -p "$file" 2>/dev/null | awk '$1 == "ImageBase" { print $2 }')
    [ -n "$base" ] || return
    mapfile -t offsets < <(grep -o "in $module (+0x[0-9a-f]*)" "$out" | sed 's/.*(+0x\(.*\))/\1/' | sort -u)
    [ ${#offsets[@]} -gt 0 ] || return
    # A return address points past its call: the line of the call is one
    # byte before it. Paths lose the source tree's root, to keep lines short.
    printf '0x%x\n' $(for o in "${offsets[@]}"; do echo $((0x$base + 0x$o - 1)); done) |
        "$tool-addr2line" -f -C -p -e "$file" 2>/dev/null | sed "s|$REPO/||" |
        paste -d '\t' <(printf '%s\n' "${offsets[@]}") - >"$out.names"
    awk -F '\t' -v module="$module" '
        NR == FNR { name["in " module " (+0x" $1 ")"] = $2; next }
        match($0, "in " module " \\(\\+0x[0-9a-f]+\\)") {
            key = substr($0, RSTART, RLENGTH)
            if (key in name) $0 = substr($0, 1, RSTART + RLENGTH - 1) " " name[key] substr($0, RSTART + RLENGTH)
        }
        { print }' "$out.names" "$out" >"$out.new" && mv "$out.new" "$out"
    rm -f "$out.names"
}

if [ "${1:-}" = --process ]; then
    shift
    stacks=1
    prefix_servers "$@"
    echo "[slot-dump] $(date -u +%H:%M:%S) load: $(cat /proc/loadavg)"
    echo "[slot-dump] threads: tid name state wchan cpu-ticks run-queue-wait switches(vol/invol) syscall, kernel stack"
    describe "$@"
    echo "[slot-dump] the wineserver of ${prefixes[*]:-(no prefix)}: ${servers[*]:-none found}"
    describe "${servers[@]}"
    started=$SECONDS
    for prefix in "${prefixes[@]}"; do backtraces "$prefix" "$@"; done
    stacks=0
    second_look describe "$@" "${servers[@]}"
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
second_look look
