#!/usr/bin/env bash
# CTest lists each test program's tests when it starts
# (cmake/VzSuiteTests.cmake). A listing that fails once is tried again; a
# program whose listing keeps failing counts as one failed test, and every
# other program's tests still run.
#   a_failed_listing_fails_one_program.sh <repo>
set -u
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Stand-ins for test programs: one lists its tests, one fails its first
# listing only (as a Wine start that fails under load), one never lists.
program() {
    printf '#!/bin/sh\n%s\n' "$2" >"$work/$1"
    chmod +x "$work/$1"
}
listing='if [ "$1" = --gtest_list_tests ]; then printf "Suite.\n  First\n  Second\n"; fi; exit 0'
program good "$listing"
program flaky "if [ \"\$1\" = --gtest_list_tests ] && [ ! -f \"\$0.tried\" ]; then touch \"\$0.tried\"; exit 1; fi; $listing"
program broken 'exit 1'

cat >"$work/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(listing NONE)
enable_testing()
# The functions find the rest of the repository through it.
set(PROJECT_SOURCE_DIR "$repo")
include("$repo/cmake/VzTargets.cmake")
foreach(name good flaky broken)
  add_executable(\${name} IMPORTED)
  set_target_properties(\${name} PROPERTIES IMPORTED_LOCATION "$work/\${name}")
  _vz_suite_tests(\${name} 10 "" "" "")
endforeach()
# A program whose every test runs in a process of its own.
add_executable(each IMPORTED)
set_target_properties(each PROPERTIES IMPORTED_LOCATION "$work/good")
_vz_suite_tests(each 10 "" PER_TEST "")
EOF
cmake -S "$work" -B "$work/b" >/dev/null || fail "the inner project did not configure"
ctest --test-dir "$work/b" >"$work/ctest.out" 2>&1
rc=$?
cat "$work/ctest.out"
[ "$rc" -ne 0 ] || fail "a program whose tests cannot be listed passed"
grep -q 'Test *#[0-9]*: good \.* *Passed' "$work/ctest.out" || fail "the listed program's tests did not run"
grep -q 'Test *#[0-9]*: flaky \.* *Passed' "$work/ctest.out" || fail "a listing that failed once was not tried again"
grep -q 'Test *#[0-9]*: each\.Suite\.First \.* *Passed' "$work/ctest.out" &&
    grep -q 'Test *#[0-9]*: each\.Suite\.Second \.* *Passed' "$work/ctest.out" || fail "not one test per test"
grep -q 'Test *#[0-9]*: broken\.LISTING \.*\**Failed' "$work/ctest.out" || fail "the program that cannot be listed is not a failed test"
grep -q 'listing the tests of .*broken failed' "$work/b/Testing/Temporary/LastTest.log" ||
    fail "the failed test does not say why"
grep -q '80% tests passed, 1 tests failed out of 5' "$work/ctest.out" || fail "not one failure among five"
# Asked for, a program's suites are tests of their own.
VZ_TESTS_PER_SUITE=1 ctest --test-dir "$work/b" -N >"$work/split.out" 2>&1
grep -q 'Test *#[0-9]*: good\.Suite$' "$work/split.out" && ! grep -q 'Test *#[0-9]*: good$' "$work/split.out" ||
    { cat "$work/split.out"; fail "VZ_TESTS_PER_SUITE=1 did not list the program's suites"; }
# The next run lists the program again.
[ ! -f "$work/b/broken_tests.cmake" ] || fail "a list was kept for the program that could not be listed"
echo "one failed listing, one failed test; the others ran"
