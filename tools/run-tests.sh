#!/usr/bin/env bash
# Installs what is needed, cross-builds the libraries and the program, and runs
# the whole test suite under Wine: both builds' test programs where this host
# runs 32-bit code, the 64-bit build's where it cannot. Ends with CTest's
# summary.
#
# The build this host tests ("own") comes first; the other architecture's
# libraries and build (the 64-bit test programs where the host runs 32-bit
# code, the shipped 32-bit package where it cannot) are made beside the own
# build's tests, at the lowest priority, so that they cost the tests little:
# the tests spend much of their time waiting. The tests that need the other
# build are in the same CTest run and start once it is done, on the slots
# the own build's long tests leave free.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$REPO"

stage_start "apt packages"; install_packages; stage_end
stage_start "skin font source"; tools/fetch-font.sh; stage_end

arch=$(runnable_arch)
own=$(preset_for "$arch")
if [ "$arch" = i686 ]; then other_arch=x86_64; else other_arch=i686; fi
other=$(preset_for "$other_arch")

stage_start "libraries ($arch)"; tools/build-deps.sh "$arch"; stage_end
stage_start "configure ($own)"; cmake --preset "$own" >/dev/null; stage_end
# The shipped package among the rest: the tests check it.
stage_start "build ($own)"; cmake --build --preset "$own" --target release_package all; stage_end

# The other build, beside the fuzz targets and the own build's tests: where
# this host runs 32-bit code, the 64-bit build whole, whose test programs
# then join the run; where it cannot, the shipped 32-bit package alone (its
# programs cannot run here; two host tests check it).
if [ "$arch" = i686 ]; then other_targets=(all); else other_targets=(release_package); fi
jobs=$(nproc)
# On fewer than four processors a host that runs 32-bit code tests the
# shipped build alone: there the 64-bit libraries, build and test programs
# took the test command from about 21 to 36 minutes on two cores
# (docs/ci-runs.md), and CI's hosts have more. VZ_BOTH_BUILDS=1 tests both
# anyway.
side_build=1
if [ "$arch" = i686 ] && [ "$jobs" -lt 4 ] && [ "${VZ_BOTH_BUILDS:-0}" != 1 ]; then side_build=0; fi
side_log="$REPO/build/$other-beside-tests.log"
side_status="$REPO/build/$other-beside-tests.status"
mkdir -p build
rm -f "$side_status" "$side_status.pid"
if [ $side_build = 1 ]; then
    (
        exec >"$side_log" 2>&1
        # Its exit status, however it ends, for the tests that wait for it.
        trap 'echo $? >"$side_status"' EXIT
        # Lowest priority for the side build and all it starts, until the
        # tests wait for it alone (tools/await-side-build.sh raises it): the
        # idle scheduling class, which runs only on a processor nothing else
        # wants (at nice 19 it still took a share of two cores from the
        # tests' Wine servers, docs/ci-runs.md), and idle I/O.
        renice -n 19 -p "$BASHPID" >/dev/null 2>&1 || true
        chrt --idle --pid 0 "$BASHPID" >/dev/null 2>&1 || true
        ionice -c 3 -p "$BASHPID" >/dev/null 2>&1 || true
        echo "$BASHPID" >"$side_status.pid"
        t0=$SECONDS
        tools/build-deps.sh "$other_arch"
        echo "==> libraries ($other_arch) took $((SECONDS - t0)) s"
        t1=$SECONDS
        cmake --preset "$other" >/dev/null
        cmake --build --preset "$other" --target "${other_targets[@]}"
        echo "==> build ($other: ${other_targets[*]}) took $((SECONDS - t1)) s"
    ) &
    side=$!
else
    echo "==> $jobs processors: the $other build and its tests are left to a host with four or more (VZ_BOTH_BUILDS=1 runs them here)"
fi

# The parsers under libFuzzer with the sanitizers, natively: each target's
# corpus, then fuzzing, up to 20 s per target within a minute for all of
# them (so about 8 s each on 2 cores); any finding fails the run. A target
# per core: the other build beside them takes only what they leave.
stage_start "fuzz targets"; tests/fuzz/run-fuzz.sh --seconds 20 --budget 60 --jobs "$(nproc)"; stage_end

# wait_side: the side build's result; its log where it failed.
wait_side() {
    local rc=0
    [ $side_build = 1 ] || return 0
    wait "$side" || rc=$?
    grep '^==> ' "$side_log" | sed 's/^==> /    beside the tests: /' || true
    if [ $rc != 0 ]; then
        echo "==> the $other build beside the tests failed ($rc):"
        tail -n 60 "$side_log"
    fi
    return $rc
}

# VZ_LOAD=N in the environment runs the tests beside N busy loops per
# processor (tools/wine-test.sh, docs/testing.md).
loaded=${VZ_LOAD:+, loaded: VZ_LOAD=$VZ_LOAD}
# Why the tests failed, in short (tools/failure-digest.py), for the end.
digest="$REPO/build/failure-digest.txt"
rm -f "$digest"
export VZ_FAILURE_DIGEST="$digest"
rc=0
if [ $side_build = 1 ]; then stage_start "tests ($own, and $other's beside)"; else stage_start "tests ($own)"; fi
if [ $side_build = 0 ]; then
    echo "==> tests (i686 build under Wine$loaded)"
    tools/wine-test.sh "build/$own" -j "$jobs" --timeout 600 || rc=1
elif [ "$arch" = i686 ]; then
    # The 64-bit build's test programs too; the journeys and the harness's
    # own tests (tools.*) drive the same scripts and program paths, and run
    # on the 32-bit build alone.
    echo "==> tests (i686 build under Wine, and the x86_64 build's test programs once it is built$loaded)"
    tools/wine-test.sh "build/$own" --beside "$side_status" "$side_log" \
        --copies "build/$other" '^(journeys|tools)\.' -j "$jobs" --timeout 600 || rc=1
else
    # The tests of the shipped 32-bit program and package, once it is built.
    echo "==> tests (x86_64 build under Wine, and the shipped 32-bit package once it is built$loaded)"
    tools/wine-test.sh "build/$own" --beside "$side_status" "$side_log" \
        --needing '^tools\.(program_loads_on_windows7|release_package_layout)$' -j "$jobs" --timeout 600 || rc=1
fi
stage_end
wait_side || rc=1
print_stage_times
# Last, where a log read by its end shows it.
[ $rc = 0 ] || cat "$digest" 2>/dev/null || true
exit $rc
