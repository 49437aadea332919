#!/usr/bin/env bash
# A slot's wineserver that aborts during a test (as Wine 8's does now and
# then in its socket polling) ends that test at once, is started again, and
# the test runs once more and gives the verdict, saying why it ran twice.
#   an_aborted_server_reruns_the_test.sh <tools dir> <probe program>
source "$(dirname "$0")/own_slot.sh"

go="$work/go"
VZ_SLOTS="$work/slots" VZ_TEST_TIMEOUT=600 VZ_TEST_EACH=300 VZ_TEST_STARTED="" VZ_PROBE_GO="Z:${go//\//\\}" \
    "$tools/test-slot.sh" "$tools/wine.sh" "$probe" --gtest_filter='WatchdogProbe.PassesOnceLetGo' \
    </dev/null >"$out" 2>&1 &
test=$!
# wait_for <what> <pattern> <count>: until the output holds the pattern that often.
wait_for() {
    local began=$SECONDS
    until [ "$(grep -c -- "$2" "$out")" -ge "$3" ]; do
        kill -0 "$test" 2>/dev/null || fail "the test ended before $1"
        [ $((SECONDS - began)) -lt 90 ] || fail "no $1 in 90 s"
        sleep 0.2
    done
}
wait_for "the probe's first run" 'RUN .* WatchdogProbe.PassesOnceLetGo' 1
kill -ABRT "${server[@]}"
aborted=$SECONDS
wait_for "the probe's second run" 'RUN .* WatchdogProbe.PassesOnceLetGo' 2
touch "$go"
while kill -0 "$test" 2>/dev/null && [ $((SECONDS - aborted)) -lt 120 ]; do sleep 0.2; done
kill -0 "$test" 2>/dev/null && { kill "$test"; fail "the second run did not end in 120 s"; }
wait "$test"
status=$?
grep '^\[test-slot\]' "$out" | sed "s/^/  test| /"
[ "$status" = 0 ] || fail "exit status $status: the second run's verdict (passed) was not the test's"
grep -q "its wineserver ended during the test" "$out" || fail "the abort was not said"
grep -q "aborted during it, a defect of Wine.s, not the test.s: the test runs once more" "$out" ||
    fail "the second run was not explained"
grep -q '\[  PASSED  \] 1 test' "$out" || fail "the second run did not pass"
read -r now <"$fake/server.pid"
[ -n "$now" ] && [ "$now" != "${server[0]}" ] && [ -e "/proc/$now" ] || fail "the slot's server was not started again"
echo "ran twice, passed; the slot's server started again ($now)"
