#!/usr/bin/env bash
# A test program that crashes fails at once with a failing status and the
# faulting address, where Wine's debugger would wait on its crash dialog
# for the test's whole limit, or end the program with status 0.
#   a_crash_fails_at_once.sh <wine.sh> <probe program>
source "$(dirname "$0")/timed_probe.sh"
VZ_PROBE_CRASH=1 probe 120 "$1" "$2" --gtest_filter=WatchdogProbe.CrashesOnAnotherThreadWhenAsked
[ "$rc" -ne 124 ] || fail "still running after 120 s"
[ "$rc" -ne 0 ] || fail "the crash ended the program with status 0"
grep -q 'Unhandled page fault' "$out" || fail "the faulting address is not said"
[ "$took" -lt 60 ] || fail "ended after $took s"
echo "ended with status $rc after $took s"
