# Sourced by the harness's tests that run in a test slot: the slot CTest
# gave the test ($id, its folder $slot), a scratch folder ($work, removed at
# the end) and fail <reason>.
id=${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}
id=${id%%,*}
slot="$VZ_SLOTS/slot-$id"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
