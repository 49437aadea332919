# Sourced by the harness's tests that run a probe program once and judge how
# it ended: [VAR=value...] probe <seconds> <command...> runs it bounded in
# time, shows its output and sets $rc, $took and $out (the output's file);
# fail <reason> ends the test.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
probe() {
    local limit=$1 start
    shift
    start=$(date +%s)
    timeout "$limit" "$@" >"$out" 2>&1 </dev/null
    rc=$?
    took=$(($(date +%s) - start))
    cat "$out"
}
