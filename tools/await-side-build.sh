#!/usr/bin/env bash
# The test that the tests of a build made beside the run wait for
# (tools/side-tests.py): it waits until the side build has written its exit
# status, and fails with the end of its log where it failed.
#   tools/await-side-build.sh <status-file> <log>
# The side build runs below the tests' priority, so that it costs them
# nothing (tools/run-tests.sh, which writes its process id to
# <status-file>.pid). Once no other test of the run is left, the run waits
# for it alone, and other work of a busy machine at normal priority would
# starve it: from then on it runs at the tests' priority.
status=${1:?usage: await-side-build.sh <status-file> <log>} log=${2:?}
source "$(dirname "$0")/processes.sh"

# raise_tree <pid>: the process and all it started, at normal priority.
raise_tree() {
    local -a tree=("$1")
    local pid parent nice i
    local -A children=() low=() idle=()
    while read -r pid parent nice class; do
        children[$parent]+=" $pid"
        # "-": no niceness, in a real-time class or the idle one.
        [[ $nice =~ ^[1-9][0-9]*$ ]] && low[$pid]=1
        [ "$class" = IDL ] && low[$pid]=1 idle[$pid]=1
    done < <(ps -e -o pid=,ppid=,ni=,cls=)
    for ((i = 0; i < ${#tree[@]}; i++)); do tree+=(${children[${tree[i]}]:-}); done
    local -a raise=()
    for pid in "${tree[@]}"; do [ -n "${low[$pid]:-}" ] && raise+=("$pid"); done
    [ ${#raise[@]} -gt 0 ] || return 0
    for pid in "${raise[@]}"; do
        [ -n "${idle[$pid]:-}" ] && chrt --other --all-tasks --pid 0 "$pid" >/dev/null 2>&1
    done
    renice -n 0 -p "${raise[@]}" >/dev/null 2>&1
    ionice -c 2 -n 4 -p "${raise[@]}" >/dev/null 2>&1
    return 0
}

started=$SECONDS
alone=0
until [ -s "$status" ]; do
    sleep 1
    side=$(cat "$status.pid" 2>/dev/null) || continue
    [ -n "${VZ_SLOTS:-}" ] && [ -n "$side" ] || continue
    if [ $alone -lt 3 ]; then
        # The processes of the run's tests carry their slot's tag.
        find_processes "VZ_SLOT_TEST=$VZ_SLOTS/slot-"
        if [ ${#found[@]} -eq 0 ]; then alone=$((alone + 1)); else alone=0; fi
        [ $alone -eq 3 ] && echo "no other test left $((SECONDS - started)) s after this run began to wait: the side build runs at the tests' priority"
    fi
    # Again each second: what it starts later inherits it, what it had
    # started before may not have.
    [ $alone -ge 3 ] && raise_tree "$side"
done
rc=$(cat "$status")
echo "the side build ended with status $rc, $((SECONDS - started)) s after this run began to wait for it"
[ "$rc" = 0 ] && exit 0
echo "its log ($log) ends:"
tail -n 60 "$log"
exit 1
