#!/bin/sh
# Runs a Windows program with the Wine loader that can run it; every Wine
# process of the tools and tests starts here, with the loader, prefix
# architecture and wineserver that tools/wine-arch.sh chooses for it.
# A program that fails says so with its exit status on stderr: a test that
# dies before it prints anything (the loader failing, a fault at start-up)
# then still leaves a line in the test log.
VZ_WINE_ARCH_SOURCED=1
. "$(dirname "$0")/wine-arch.sh"
wine_arch "${1:-}" || exit 2
export WINEARCH WINESERVER
loader=$VZ_WINE_LOADER
# Wine names the files of a Windows path in the character set of the locale
# it runs in: in one that is not UTF-8 (a shell without LANG, as a fresh
# login or env -i gives, is in "C"), a name beyond ASCII, which Windows
# always takes, cannot be made and its file is "not found". Such a locale
# gives way to UTF-8.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi
# Debian's Wine has no preloader to reserve the addresses Wine needs before
# anything else is mapped: with address randomisation a process now and then
# dies at its start ("failed to map the shared user data", exit status 1,
# nothing printed; about one start in two hundred under load). Without
# randomisation the layout is the same at every start.
if command -v setarch >/dev/null 2>&1; then
    setarch "$(uname -m)" -R "$loader" "$@"
else
    "$loader" "$@"
fi
rc=$?
[ "$rc" -eq 0 ] || echo "[wine.sh] $loader $1 exited with status $rc" >&2
exit "$rc"
