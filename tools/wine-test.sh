#!/usr/bin/env bash
# Runs a build's CTest suite under Wine:
#   tools/wine-test.sh <build-dir> [ctest arguments...]
#   tools/wine-test.sh <build-dir> --run <command...>   (the command in place of ctest)
#   tools/wine-test.sh <build-dir> --beside <status-file> <log> [--copies <other-build> <skip-regex>]
#                      [--needing <regex>] [ctest arguments...]
# --beside runs the build's tests in one CTest run with those of a build
# made beside them (tools/run-tests.sh), which writes its exit status to
# <status-file> when done: --copies runs each of the build's tests whose name
# <skip-regex> does not match from <other-build> too, named after its
# architecture ("x64."); --needing names the build's own tests that use the
# side build. Those tests start once it is done (tools/side-tests.py); until
# then the slots run the rest.
# It prepares private Wine prefixes for the build (copies of a template made
# once with wineboot), starts an Xvfb and a persistent wineserver booted with
# it for each test slot (one per -j), runs ctest, and stops the Xvfbs and
# wineservers it started, nothing else. Tests marked NETNS get a prefix of
# their own per slot (VZ_NETNS_PREFIX).
set -euo pipefail

BUILD=$(cd "${1:?usage: tools/wine-test.sh <build-dir> [ctest args...]}" && pwd)
shift
beside=()
if [ "${1:-}" = --beside ]; then
    beside=("${2:?--beside <status-file> <log>}" "${3:?--beside <status-file> <log>}")
    shift 3
    while [ "${1:-}" = --copies ] || [ "${1:-}" = --needing ]; do
        if [ "$1" = --copies ]; then
            beside+=(--copies "$(cd "${2:?--copies <other-build> <skip-regex>}" && pwd)" "${3:?--copies <other-build> <skip-regex>}")
            shift 3
        else
            beside+=(--needing "${2:?--needing <regex>}")
            shift 2
        fi
    done
fi
REPO=$(cd "$(dirname "$0")/.." && pwd)
source "$REPO/tools/processes.sh"
CACHE=${VZ_WINE_CACHE:-$HOME/.cache/vantalo-wine}

arch=$(sed -n 's/^VZ_MINGW_ARCH:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
[ -n "$arch" ] || arch=$(grep -q 'x86_64-w64-mingw32' "$BUILD/CMakeCache.txt" && echo x86_64 || echo i686)
# Both builds run in a 64-bit prefix, as the shipped 32-bit program runs on
# 64-bit Windows (the room devices exist only there): tools/wine-arch.sh
# chooses the prefix, its server and the loader, and says so where this host
# cannot run the build's programs.
choice=$("$REPO/tools/wine-arch.sh" "$arch") || exit 2
eval "$choice"
SERVER=$WINESERVER
# No menu entries for what a prefix installs: winemenubuilder ran at every
# boot for nothing, about 1.5 s of CPU each. (It also started the desktop
# during the boot; a user's run starts that itself, tools/netns-run.sh.)
export WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINESERVER=$SERVER
# Every Wine process starts through tools/wine.sh; one that fails to start is
# reported with what it printed.
WINE="$REPO/tools/wine.sh"
# wine_logged <what> <log> <program> [arguments...]: runs a Wine program with its
# output in the log file (a pipe would be held by the services it starts);
# false, with the log printed, when it failed.
wine_logged() {
    local what=$1 log=$2
    shift 2
    "$WINE" "$@" </dev/null >"$log" 2>&1 && return 0
    echo "[wine-test] $what failed:" >&2
    sed 's/^/    /' "$log" >&2
    return 1
}

# Wine's HID bus driver asks SDL for game controllers a thousand times a
# second where the host has SDL: a tenth of a core for every booted prefix,
# and a run boots one per slot, one per test's network namespace and two per
# journey (copies of the template). No test uses a game controller; the HID
# devices the program looks for come through the bus's other back ends.
quiet_hid_bus() {
    grep -q '^"Enable SDL"=dword:00000000' "$1/system.reg" 2>/dev/null ||
        printf '\n[System\\\\CurrentControlSet\\\\Services\\\\winebus]\n"Enable SDL"=dword:00000000\n' \
            >>"$1/system.reg"
}

# A program that crashes starts Wine's debugger, which waits for a click on
# its crash dialog (the test then waits out its whole time limit) or, told
# not to, ends the program with status 0, a crash passed for success. The
# test prefixes name no debugger: a crash ends the program at once with a
# failing status, and Wine prints the faulting address.
no_debugger() {
    grep -q '^"Debugger"=""$' "$1/system.reg" 2>/dev/null ||
        sed -i 's/^"Debugger"=.*/"Debugger"=""/' "$1/system.reg"
}

# A template prefix, made once per architecture (about 15 s).
template="$CACHE/template-$WINEARCH"
mkdir -p "$CACHE"
(
    flock 9
    if [ ! -f "$template/.ready" ]; then
        echo "[wine-test] creating the Wine prefix template $template"
        rm -rf "$template"
        ok=1
        WINEPREFIX="$template" wine_logged "creating the template" "$CACHE/template.log" wineboot -i || ok=0
        WINEPREFIX="$template" "$SERVER" -w
        [ $ok = 1 ] || exit 1
        touch "$template/.ready"
    fi
    "$REPO/tools/caption-font.sh" "$template"  # also into templates made before it was
    quiet_hid_bus "$template"
    no_debugger "$template"
) 9>"$CACHE/.template.lock"

# One run at a time owns a set of slots: a second run on the same build
# while the first goes on takes the next set.
for n in "" -2 -3 -4 -5 -6 -7 -8; do
    state="$BUILD/wine-harness-$WINEARCH$n"
    mkdir -p "$state"
    exec 8>"$state/.lock"
    flock -n 8 && break
    exec 8>&-
    state=""
done
[ -n "$state" ] || { echo "[wine-test] eight runs on $BUILD already" >&2; exit 1; }

# Tests run side by side, one per CTest slot: as many slots as CTest runs
# tests at once (-j), each an Xvfb of its own with a wineserver booted on it,
# a prefix and a network-namespace prefix. CTest hands every test one slot
# (the "display" resource, tools/test-slot.sh), so a test that uses the
# screen has a whole screen while the other slots run other tests. The
# "main" environment is the one ctest itself sees: it lists the tests and
# hosts `--run`.
jobs=${CTEST_PARALLEL_LEVEL:-1}
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
        -j | --parallel) [[ ${args[i + 1]:-} =~ ^[0-9]+$ ]] && jobs=${args[i + 1]} ;;
        -j[0-9]*) jobs=${args[i]#-j} ;;
        --parallel=[0-9]*) jobs=${args[i]#--parallel=} ;;
    esac
done
[ "${1:-}" = --run ] && jobs=0
[[ $jobs =~ ^[0-9]+$ ]] || jobs=1
slots=(main)
for ((i = 0; i < jobs; i++)); do slots+=("$i"); done

# The slots' X servers have no window manager. Told otherwise, Wine waits up
# to 2 s for one whenever it hides or destroys a top-level window; so the
# prefixes say there is none, as the desktop is (the journeys' receivers' too;
# the program's start, tools/start-program.sh, tells Wine so itself).
# The reverse window's tests keep Wine's managed windows: unmanaged, Wine's
# reparenting of the SDL picture window fails with an X error that ends the
# process, and the folded toolbar's drag reads another cursor position.
unmanaged() {
    grep -q '^\[Software\\\\Wine\\\\X11 Driver\]' "$1/user.reg" 2>/dev/null ||
        printf '\n[Software\\\\Wine\\\\X11 Driver]\n"Managed"="N"\n' >>"$1/user.reg"
    grep -q 'vz_media_reverse_tests.exe' "$1/user.reg" 2>/dev/null ||
        printf '\n[Software\\\\Wine\\\\AppDefaults\\\\vz_media_reverse_tests.exe\\\\X11 Driver]\n"Managed"="Y"\n' >>"$1/user.reg"
}
# native_first <prefix> <program> <library...>: the program loads the
# libraries from the prefix's system folder before Wine's own: the tests of
# the system libraries' stand-ins (tests/platform), which put them there.
native_first() {
    local prefix=$1 program=$2 key
    shift 2
    key="[Software\\\\Wine\\\\AppDefaults\\\\$program\\\\DllOverrides]"
    grep -qF "$key" "$prefix/user.reg" 2>/dev/null && return 0
    { printf '\n%s\n' "$key"; for l; do printf '"%s"="native,builtin"\n' "$l"; done; } >>"$prefix/user.reg"
}
ready_copy() {  # a prefix made from the template once, kept across runs
    [ -f "$1/.ready" ] || "$REPO/tools/copy-prefix.sh" "$template" "$1"
    unmanaged "$1"
    native_first "$1" vz_media_dxgi_road_tests.exe dxgi d3d11
    quiet_hid_bus "$1"
    no_debugger "$1"
    "$REPO/tools/caption-font.sh" "$1"
}
# Tests that start the program as a user does copy a fresh prefix from it.
export VZ_WINE_TEMPLATE="$template"

servers=()
xvfbs=()
holders=()
# Ends every process a test of this run's slots started (tools/test-slot.sh
# tags them), and says so: a run killed before its tests ended leaves them.
end_tests_processes() {
    local pids
    pids=$(processes_with "VZ_SLOT_TEST=$state/slot-" | cut -f1 | sort -u || true)
    [ -n "$pids" ] || return 0
    echo "[wine-test] $1:" >&2
    for p in $pids; do echo "  $p $(command_of "$p" | cut -c1-100)" >&2; done
    kill -9 $pids 2>/dev/null || true
}
end_tests_processes "processes of an earlier run's tests, ended now"

load_pid=""
cleanup() {
    # The busy loops first: the rest of the clean-up need not share the processors with them.
    [ -z "$load_pid" ] || { kill "$load_pid" 2>/dev/null || true; }
    end_tests_processes "processes of this run's tests still running at its end, ended now"
    for p in "${servers[@]}"; do WINEPREFIX=$p "$SERVER" -k </dev/null >/dev/null 2>&1 || true; done
    for x in "${xvfbs[@]}"; do kill "$x" 2>/dev/null || true; done
    # A desktop holder ends with its server; one whose server could not end
    # it (a Wine process left hanging) must not hold the run for ever.
    local deadline=$((SECONDS + 10))
    for p in "${holders[@]}"; do
        while kill -0 "$p" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
        kill -9 "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# An X server per slot; its wineserver must be booted with it, or every
# later window gets a headless desktop.
# "main" lives where the one prefix of earlier runs did.
slot_dir() { if [ "$1" = main ]; then echo "$state"; else echo "$state/slot-$1"; fi; }
for s in "${slots[@]}"; do
    dir=$(slot_dir "$s")
    mkdir -p "$dir"
    rm -f "$dir/display"
    # -r: no auto-repeat. xdotool presses and releases each key it types;
    # on a loaded machine it may run again only after the repeat delay
    # (660 ms) and the server would type the key twice, as a held key.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -r 3>"$dir/display" >"$dir/xvfb.log" 2>&1 8>&- &
    xvfbs+=($!)
done
boot_slot() {
    local dir display=""
    dir=$(slot_dir "$1")
    rm -f "$dir/broken"  # a stalled server of an earlier run (tools/test-slot.sh)
    ready_copy "$dir/prefix"
    ready_copy "$dir/netns-prefix"
    for _ in $(seq 100); do
        display=$(head -n1 "$dir/display" 2>/dev/null || true)
        [ -n "$display" ] && break
        sleep 0.1
    done
    [ -n "$display" ] || { echo "[wine-test] Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; return 1; }
    printf 'export DISPLAY=:%s WINEPREFIX=%q VZ_NETNS_PREFIX=%q\n' \
        "$display" "$dir/prefix" "$dir/netns-prefix" >"$dir/env"
    # A persistent server: each test process then starts in a fraction of a
    # second. No output goes to a pipe: a service that inherits one holds it
    # open. The server's own goes to the slot's wineserver.log: where it
    # fails, it says why there.
    (
        exec 8>&-  # the run's lock is not the services'
        set +e
        export DISPLAY=":$display" WINEPREFIX="$dir/prefix"
        "$SERVER" -p </dev/null >>"$dir/wineserver.log" 2>&1
        if [ $? = 2 ]; then
            # A server of a run that was killed still holds the prefix.
            echo "[wine-test] slot $1: a wineserver of an earlier run was still running: ended" >&2
            "$SERVER" -k </dev/null >/dev/null 2>&1
            "$SERVER" -w </dev/null >/dev/null 2>&1
            "$SERVER" -p </dev/null >>"$dir/wineserver.log" 2>&1 ||
                { echo "[wine-test] slot $1: the wineserver did not start" >&2; exit 1; }
        fi
        # Its pid, for tools/test-slot.sh to see whether it still runs.
        servers_of "$dir/prefix"
        echo "${servers[0]:-}" >"$dir/server.pid"
        wine_logged "slot $1: wineboot" "$dir/boot.log" wineboot && exit 0
        echo "[wine-test] slot $1: trying wineboot once more" >&2
        wine_logged "slot $1: wineboot" "$dir/boot.log" wineboot
    )
}
pids=()
for s in "${slots[@]}"; do
    servers+=("$(slot_dir "$s")/prefix")
    boot_slot "$s" &
    pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ $failed = 0 ] || { echo "[wine-test] a test slot did not start" >&2; exit 1; }

# Each slot's desktop stays up for the whole run, held by an idle cmd.exe
# (its input a pipe this script keeps open; it ends with the slot's
# wineserver). Otherwise the desktop closes a second after each test, and
# the next test that makes a window, even a message-only one, starts an
# explorer.exe of its own that takes the test's standard error: CTest then
# waits for that pipe after the test has ended, a second every time, and
# until the test's time limit when that explorer stays. Once the
# holder is on the desktop, a program that asks for the desktop window
# makes sure the slot's explorer runs, started with its output going nowhere.
hold_desktop() {
    local dir fd
    dir=$(slot_dir "$1")
    rm -f "$dir/holder.out"
    exec {fd}> >(exec 8>&-; source "$dir/env"; exec "$WINE" cmd.exe >"$dir/holder.out" 2>&1)
    holders+=($!)
    # It is on the desktop once it has shown its prompt.
    for _ in $(seq 100); do
        [ -s "$dir/holder.out" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/holder.out" ]; then
        echo "[wine-test] slot $1: the desktop holder (cmd.exe) showed no prompt in 10 s" >&2
        return 1
    fi
    (
        exec 8>&-
        source "$dir/env"
        wine_logged "slot $1: starting the desktop" "$dir/desktop.log" rundll32.exe user32.dll,GetDesktopWindow
    )
}
for s in "${slots[@]}"; do hold_desktop "$s" || exit 1; done
export VZ_SLOTS="$state"
source "$state/env"

# The slots as CTest resources: one "display" each, and "journeys" (the
# program driven from outside, tests/journeys), one unit per three slots: a
# journey runs two Wine prefixes and a screen reader, about three tests' load.
# "processors": two per processor the run may use (three at least). A test
# that keeps a processor busy takes two, a journey three, the others none
# (cmake/VzTargets.cmake): on two processors a journey runs beside tests that
# mostly wait, never beside a busy one, where both were starved.
journeys=${VZ_JOURNEYS_AT_ONCE:-$(( jobs / 3 > 0 ? jobs / 3 : 1 ))}
halves=$(( $(nproc) * 2 ))
[ "$halves" -ge 3 ] || halves=3
spec="$state/slots.json"
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
    for ((i = 0; i < jobs; i++)); do printf '%s{"id": "%d", "slots": 1}' "$([ $i -gt 0 ] && echo ,)" "$i"; done
    printf '], "journeys": [{"id": "0", "slots": %d}], "processors": [{"id": "0", "slots": %d}]}]}\n' \
        "$journeys" "$halves"
} >"$spec"

# The tests' folder: the build's own, or with --beside one that holds its
# tests and those that wait for the side build. Their waiter only waits, on
# a CTest slot beyond the displays.
TESTS=$BUILD
ctest_jobs=()
if [ ${#beside[@]} -gt 0 ]; then
    TESTS="$state/beside"
    ctest --test-dir "$BUILD" --show-only=json-v1 2>/dev/null 8>&- |
        /usr/bin/python3 "$REPO/tools/side-tests.py" "$TESTS" "$BUILD" "${beside[@]}" ||
        { echo "[wine-test] the tests beside the side build could not be listed" >&2; exit 1; }
    ctest_jobs=(-j "$((jobs + 1))")
fi

# CTest starts the longest tests first, from the times of the build's
# earlier runs ("name runs seconds" lines, then "---" and the tests that
# failed last); tests the build has not timed yet take their committed time.
costs="$TESTS/Testing/Temporary/CTestCostData.txt"
if [ -f "$REPO/tests/test_costs.txt" ]; then
    mkdir -p "$(dirname "$costs")"
    touch "$costs"
    awk '$0 == "---" { past[FILENAME] = 1; next }
         FILENAME == ARGV[1] && !past[FILENAME] { known[$1] = 1; print; next }
         FILENAME == ARGV[1] { failed = failed $0 "\n"; next }
         !past[FILENAME] && !($1 in known) && NF == 3 { print }
         END { printf "---\n%s", failed }' "$costs" "$REPO/tests/test_costs.txt" >"$costs.new"
    mv "$costs.new" "$costs"
fi
# A test with no time at all would run last: new journeys, one after the
# other at the end of the run. It gets the median time of its kind (the
# tests whose names begin as its does, up to the first dot) until it has
# one of its own.
if [ "${1:-}" != --run ] && [ -f "$costs" ]; then
    ctest --test-dir "$TESTS" --show-only=json-v1 2>/dev/null 8>&- | /usr/bin/python3 -c '
import json, re, statistics, sys
costs_file = sys.argv[1]
lines = open(costs_file).read().split("\n")
cut = lines.index("---") if "---" in lines else len(lines)
known = {}
for line in lines[:cut]:
    parts = line.split()
    if len(parts) == 3:
        known[parts[0]] = float(parts[2])
try:
    names = [t["name"] for t in json.load(sys.stdin).get("tests", [])]
except ValueError:
    sys.exit(0)
kind = lambda name: name.split(".")[0]
added = []
# The side build waiter keeps its own cost, which starts it first; the
# other build'"'"'s copy of a test takes the test'"'"'s time.
waiter = "side_build.ready"
lines = [l for l in lines if l.split(" ")[0] != waiter]
cut = lines.index("---") if "---" in lines else len(lines)
for name in names:
    if name in known or name == waiter:
        continue
    copied = re.match(r"x(64|86)\.(.*)", name)
    if copied and copied.group(2) in known:
        added.append("%s 0 %.2f" % (name, known[copied.group(2)]))
        continue
    alike = [c for n, c in known.items() if kind(n) == kind(name)] or list(known.values())
    if alike:
        added.append("%s 0 %.2f" % (name, statistics.median(alike)))
open(costs_file, "w").write("\n".join([l for l in lines[:cut] if l] + added + lines[cut:]))
' "$costs" || true
fi

echo "[wine-test] $WINEARCH prefix $WINEPREFIX, display $DISPLAY, $jobs test slots"

# VZ_LOAD=N: the run as on a loaded machine. N busy loops on each processor
# the run may use (its affinity: taskset), at the run's priority, which is
# its tests' (tools/cpu-load.py), from here to the run's end and never
# beyond it. Loops rather than more slots than processors: the load is the
# same whatever tests run side by side, and the run's slots, the tests
# sharing them and their order stay those of an unloaded run, so a test
# that fails only loaded fails for the load.
load=${VZ_LOAD:-0}
[[ $load =~ ^[0-9]+$ ]] && [ "$load" -le 8 ] ||
    { echo "[wine-test] VZ_LOAD is the busy loops per processor, 0 to 8, not '$load'" >&2; exit 2; }
unset VZ_LOAD  # a run a test starts (tools' tests) adds none of its own
digest=${VZ_FAILURE_DIGEST:-}
unset VZ_FAILURE_DIGEST  # nor writes over this run's digest
if [ "$load" -gt 0 ]; then
    /usr/bin/python3 "$REPO/tools/cpu-load.py" "$load" $$ </dev/null >/dev/null 2>&1 8>&- &
    load_pid=$!
    echo "[wine-test] loaded: $load busy loop(s) on each of processors" \
        "$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')"
fi
set +e
if [ "${1:-}" = --run ]; then
    shift
    "$@" 8>&-
    exit $?
fi
# The run's lock is the script's own: no test inherits it.
ctest --test-dir "$TESTS" --output-on-failure --resource-spec-file "$spec" "$@" "${ctest_jobs[@]}" 8>&-
rc=$?
# A failed run ends with why its tests failed: long outputs bury it, and a
# CI log is often read by its ends. VZ_FAILURE_DIGEST names a file to write
# it to instead, for a caller that prints more after the run.
if [ $rc != 0 ]; then
    {
        echo "==> why the tests failed, in short (all they said: $TESTS/Testing/Temporary/LastTest.log)"
        /usr/bin/python3 "$REPO/tools/failure-digest.py" "$TESTS/Testing/Temporary/LastTest.log"
    } >"${digest:-/dev/stdout}"
fi
exit $rc
