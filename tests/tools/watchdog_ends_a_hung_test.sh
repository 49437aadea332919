#!/usr/bin/env bash
# The watchdog of a test program that runs a whole suite: a test that hangs
# is ended 10 s before one test's limit (VZ_TEST_EACH), long before the
# suite's limit (VZ_TEST_TIMEOUT), with its name, its thread and every
# thread's stack.
#   watchdog_ends_a_hung_test.sh <wine.sh> <probe program>
source "$(dirname "$0")/timed_probe.sh"
VZ_TEST_TIMEOUT=600 VZ_TEST_EACH=15 VZ_TEST_STARTED=$(date +%s) probe 120 "$1" "$2"
[ "$rc" -eq 124 ] || fail "exit status $rc, not the watchdog's 124"
[ "$took" -lt 60 ] || fail "ended after $took s, not about 5 s after the hung test began"
grep -q '\[       OK \] WatchdogProbe.AQuickTestPasses' "$out" || fail "the quick test did not pass first"
grep -q '\[watchdog\] in WatchdogProbe.AHungTest' "$out" || fail "the hung test is not named"
grep -q 'limit of 15 s' "$out" || fail "the limit named is not one test's"
grep -q 'stack:' "$out" || fail "no thread was listed"
# The thread that ran the hung test is named, and listed: its stack tells most.
own=$(sed -n 's/.*\[watchdog\] in WatchdogProbe\.AHungTest (thread \([0-9]*\)).*/\1/p' "$out")
[ -n "$own" ] && grep -q "^thread $own started at .*stack:" "$out" || fail "the hung test's thread is not named among those listed"
echo "ended after $took s"
