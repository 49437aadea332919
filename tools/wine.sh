#!/bin/sh
# Runs a Windows program with the Wine loader that can run it; every Wine
# process of the tools and tests starts here. Debian's
# /usr/bin/wine always picks the 32-bit loader when it is installed, even on
# kernels that cannot execute 32-bit code; 64-bit programs need wine64.
# A program that fails says so with its exit status on stderr: a test that
# dies before it prints anything (the loader failing, a fault at start-up)
# then still leaves a line in the test log.
pe64() {
    off=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    [ -n "$off" ] && od -An -tx1 -j"$off" -N6 "$1" 2>/dev/null | grep -q '50 45 00 00 64 86'
}
runs() { "$1" --version >/dev/null 2>&1; }
if [ -f "$1" ]; then
    if pe64 "$1" || ! runs /usr/lib/wine/wine; then loader=/usr/lib/wine/wine64; else loader=/usr/lib/wine/wine; fi
else
    # Wine's own programs (wineboot, cmd.exe, winedbg): the prefix's own
    # architecture, 64-bit where the host has it.
    if runs /usr/lib/wine/wine64; then loader=/usr/lib/wine/wine64; else loader=/usr/lib/wine/wine; fi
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
