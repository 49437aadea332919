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
id=${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}
id=${id%%,*}
if [ -n "$id" ] && [ -n "${VZ_SLOTS:-}" ]; then
    source "$VZ_SLOTS/slot-$id/env"
fi
export VZ_TEST_STARTED="${VZ_TEST_STARTED:-$(date +%s)}"
[ -n "${VZ_TEST_TIMES:-}" ] || exec "$@"
TIMEFORMAT="%R %U %S"
exec 3>&2 4>&1
took=$({ time "$@" 1>&4 2>&3 3>&- 4>&-; } 2>&1)
rc=$?
printf '%s %s\n' "$took" "${*##*/}" >>"$VZ_TEST_TIMES"
exit $rc
