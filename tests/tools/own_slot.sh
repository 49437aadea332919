# Sourced by the harness's tests that stop or end a slot's wineserver, run
# as <script> <tools dir> <probe program> ($tools, $probe): the test's
# output goes to $out, which fail <reason> shows whole; and a slot of the
# test's own ($fake, for tools/test-slot.sh with
# VZ_SLOTS=$work/slots) whose prefix is the real slot's network-namespace
# prefix, which no other test uses while this one holds the slot, and whose
# persistent server ($server, its pid in the slot's server.pid) the test
# may stop or end. Every server of that prefix is ended at the end.
set -u
tools=$1
probe=$2
source "$tools/processes.sh"
source "$(dirname "${BASH_SOURCE[0]}")/in_slot.sh"
out="$work/test.out"
fail() { [ ! -f "$out" ] || sed "s/^/  test| /" "$out"; echo "FAILED: $*"; exit 1; }

prefix="$slot/netns-prefix"
fake="$work/slots/slot-$id"
mkdir -p "$fake"
printf 'export DISPLAY=%q WINEPREFIX=%q VZ_NETNS_PREFIX=%q\n' "$DISPLAY" "$prefix" "$prefix" >"$fake/env"
WINEPREFIX=$prefix "$WINESERVER" -p </dev/null >>"$fake/wineserver.log" 2>&1 || fail "the slot's server did not start"
servers_of "$prefix"
server=("${servers[@]}")
[ ${#server[@]} -gt 0 ] || fail "no server runs for $prefix"
echo "${server[0]}" >"$fake/server.pid"
own_slot_cleanup() {
    servers_of "$prefix"
    kill -CONT "${servers[@]}" 2>/dev/null
    WINEPREFIX=$prefix timeout 10 "$WINESERVER" -k </dev/null >/dev/null 2>&1
    servers_of "$prefix"
    kill -9 "${servers[@]}" 2>/dev/null
    rm -rf "$work"
}
trap own_slot_cleanup EXIT
