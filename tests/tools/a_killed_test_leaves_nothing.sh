#!/usr/bin/env bash
# A test that CTest kills at its limit leaves nothing running: not its
# network namespace's wineserver, not the Wine processes that server
# started. 20 s before the limit its slot's processes are written into its
# output and kept in the slot with the wineserver's view. The next test on
# the slot ends whatever an earlier one left.
#   a_killed_test_leaves_nothing.sh <tools dir> <hanging program>
# The hanging program's own watchdog is told of a far limit, so that only
# CTest ends it, as with a process that stalled.
set -u
tools=$1
probe=$2
source "$(dirname "$0")/in_slot.sh"

# Processes whose environment holds the exact entry given.
with_entry() { grep -lazxF -e "$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3; }
# Processes tagged for this slot by a test other than this one.
others() {
    grep -azHF -e "VZ_SLOT_TEST=$slot#" /proc/[0-9]*/environ 2>/dev/null | tr '\0' '\n' |
        sed -n 's|^/proc/\([0-9]*\)/environ:VZ_SLOT_TEST=\(.*\)$|\1 \2|p' |
        awk -v me="$VZ_SLOT_TEST" '$2 != me {print $1}'
}

cat >"$work/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(killed NONE)
enable_testing()
add_test(NAME hung COMMAND "$tools/test-slot.sh" env VZ_TEST_TIMEOUT=600
  "$tools/netns-run.sh" "$tools/wine.sh" "$probe" --gtest_filter=WatchdogProbe.AHungTest)
set_tests_properties(hung PROPERTIES TIMEOUT 36 ENVIRONMENT
  "VZ_TEST_TIMEOUT=36;VZ_TEST_STARTED=;CTEST_RESOURCE_GROUP_0_DISPLAY=id:$id,slots:1")
EOF
cmake -S "$work" -B "$work/b" >/dev/null || fail "the inner project did not configure"
record="$slot/ended.log"
recorded=$(cat "$record" 2>/dev/null | wc -l)
ctest --test-dir "$work/b" >"$work/ctest.out" 2>&1
log="$work/b/Testing/Temporary/LastTest.log"
grep -q 'hung .*Timeout' "$work/ctest.out" || { cat "$work/ctest.out" "$log"; fail "CTest did not end the test at its limit"; }

# The watcher outside the test's tree ends what the killed test started once
# its dump has ended, and records when it is done. On a loaded machine that
# takes a while; it is done when it says so, and then nothing is left.
since_kill() { tail -n +$((recorded + 1)) "$record" 2>/dev/null; }
deadline=$((SECONDS + 90))
until since_kill | grep -q 'nothing the test started runs any more\|still running, though ended'; do
    [ $SECONDS -lt $deadline ] || fail "the watcher did not finish with the killed test in 90 s"
    sleep 0.2
done
since_kill
left="$(with_entry "WINEPREFIX=$slot/netns-prefix") $(others)"
if [ -n "${left// /}" ]; then
    for pid in $left; do echo "  left: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"; done
    fail "processes of the killed test still run after the watcher ended them"
fi
echo "nothing of the killed test runs"

# Its output holds the slot's processes as they stood before the limit: the
# processes and their threads at once, the rest as far as the dump came
# before CTest ended the test.
grep -q '\[test-slot\] slot .*: the test still runs 20 s before its limit of 36 s' "$log" ||
    fail "no dump before the limit"
grep -q '^  pid .*vz_watchdog_probe' "$log" || fail "the dump does not list the test's process"
grep -qE '^    [0-9]+ .* (S|R|D) ' "$log" || fail "the dump lists no thread with its state"
echo "the dump before the limit:"
grep -m 12 -E '^\[slot-dump\]|^  pid |^    [0-9]+ ' "$log"
# The whole dump is kept in the slot, the server's view with it.
dump=$(since_kill | sed -n 's/^\[test-slot\] its slot before the limit: //p')
[ -f "$dump" ] || fail "the dump was not kept"
grep -q '^\[slot-dump\] end' "$dump" || fail "the kept dump did not end"
view=$(sed -n '/^\[slot-dump\] the wineserver of netns-prefix: info thread/,/^\[slot-dump\] [^t]/p' "$dump")
[ -n "$view" ] || fail "the dump lacks the server's view"
grep -q "vz_watchdog_probe.exe" <<<"$view" || { echo "$view"; fail "the server's view does not show the test's process"; }
echo "the server's view:"
grep -m 4 -i "vz_watchdog_probe\|process" <<<"$view"

# A process an earlier test left on the slot is ended by the next test.
env VZ_SLOT_TEST="$slot#1" setsid sleep 300 </dev/null >/dev/null 2>&1 &
leftover=$!
# Tagged once env has started setsid, and that sleep, in the same process.
deadline=$((SECONDS + 30))
until grep -qazxF -e "VZ_SLOT_TEST=$slot#1" "/proc/$leftover/environ" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { kill "$leftover"; fail "the leftover process did not start in 30 s"; }
    sleep 0.1
done
"$tools/test-slot.sh" true 2>"$work/next.err"
cat "$work/next.err"
grep -q "processes an earlier test left" "$work/next.err" || { kill "$leftover"; fail "the next test did not report what was left"; }
# The next test waits until what it ended has gone (a zombie has).
if kill -0 "$leftover" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$leftover/stat")" != Z ]; then
    kill "$leftover"
    fail "the next test did not end what was left"
fi
echo "the next test ended what was left"
