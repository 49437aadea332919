#!/usr/bin/env bash
# The side build runs below the tests' priority while tests of the run go
# on (it costs them nothing), and at their priority once the run waits for
# it alone: a busy machine's work at normal priority would starve it.
#   a_side_build_left_alone_runs_at_the_tests_priority.sh <repository>
set -u
repo=$1
# Only root may raise a priority (the test command runs as root).
[ "$(id -u)" = 0 ] || { echo "skipped: not root"; exit 77; }
dir=$(mktemp -d)
status=$dir/side.status
pids=()
# Nothing of the test outlives it or holds its output (CTest reads to its end).
trap 'pkill -P "$(cat "$status.pid" 2>/dev/null)" 2>/dev/null; kill "${pids[@]}" 2>/dev/null; rm -rf "$dir"' EXIT
# A side build as tools/run-tests.sh starts one: its process id written
# beside the status file, itself and what it starts at the lowest priority
# (nice 19 in the idle scheduling class).
( renice -n 19 -p "$BASHPID" >/dev/null; chrt --idle --pid 0 "$BASHPID"; echo "$BASHPID" >"$status.pid"
  sleep 120 & wait ) >/dev/null 2>&1 &
pids+=($!)
# A test of the run, tagged as the harness tags a slot's processes.
env VZ_SLOT_TEST="$dir/slots/slot-0#1" sleep 120 >/dev/null 2>&1 &
test_pid=$!
pids+=($test_pid)
VZ_SLOTS=$dir/slots "$repo/tools/await-side-build.sh" "$status" "$dir/log" >"$dir/out" 2>&1 &
waiter=$!
pids+=($waiter)

# The scheduling class and niceness of the side build and of what it started
# ("-": none, in the idle class).
nices() { local side; side=$(cat "$status.pid"); ps -o cls=,ni= -p "$side" $(pgrep -P "$side") | tr -s ' \n' ' '; }
until [ -s "$status.pid" ] && [ -n "$(pgrep -P "$(cat "$status.pid")")" ]; do sleep 0.1; done
failed=0
# While the test runs, the waiter looks each second: five looks.
sleep 5
low=$(nices)
echo "while a test runs: $low"
[[ $low =~ ^\ ?IDL\ -\ IDL\ -\ ?$ ]] || { echo "FAILED: the side build left the lowest priority while a test ran"; failed=1; }
kill "$test_pid"
# Three looks without a test, then it is raised: within 60 s on any host.
deadline=$((SECONDS + 60))
until [[ $(nices) =~ ^\ ?TS\ 0\ TS\ 0\ ?$ ]] || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
raised=$(nices)
echo "with no test left: $raised"
[[ $raised =~ ^\ ?TS\ 0\ TS\ 0\ ?$ ]] || { echo "FAILED: the side build waited for alone stayed below the tests' priority"; failed=1; }
echo 0 >"$status"
wait "$waiter" || { echo "FAILED: the waiter failed for a side build that succeeded"; failed=1; }
cat "$dir/out"
exit $failed
