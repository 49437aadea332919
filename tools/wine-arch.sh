#!/bin/sh
# The one rule by which every script, test and bench starts Wine: for a
# Windows program (or an architecture, i686 or x86_64; nothing stands for
# Wine's own programs such as wineboot) it prints, as shell assignments,
#   WINEARCH        the prefix's architecture: win64 wherever the host has
#                   64-bit Wine, for both builds, as on the 64-bit Windows
#                   users run (the room devices exist only there)
#   WINESERVER      that prefix's wineserver
#   VZ_WINE_LOADER  the loader that runs the program: Wine's 32-bit loader
#                   for a 32-bit program, wine64 for a 64-bit one (Debian's
#                   /usr/bin/wine picks the 32-bit loader whenever it is
#                   installed, even where the kernel cannot execute it)
# and fails with status 2, saying why on stderr, where this host cannot run
# the program.
#
#   eval "$(tools/wine-arch.sh build/mingw64/app/Vantalo.exe)" && export WINEARCH WINESERVER
WINE_LIB=${VZ_WINE_LIB:-/usr/lib/wine}

runs() { "$1" --version >/dev/null 2>&1; }
# The PE header's machine field: 64 86 is x86-64.
pe64() {
    off=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    [ -n "$off" ] && od -An -tx1 -j"$off" -N6 "$1" 2>/dev/null | grep -q '50 45 00 00 64 86'
}

if runs "$WINE_LIB/wine64"; then
    prefix=win64 server=$WINE_LIB/wineserver64 own=$WINE_LIB/wine64
else
    prefix=win32 server=$WINE_LIB/wineserver32 own=$WINE_LIB/wine
fi

case ${1:-} in
    "") bits=own ;;
    i686) bits=32 ;;
    x86_64) bits=64 ;;
    *)
        if [ -f "$1" ]; then
            if pe64 "$1"; then bits=64; else bits=32; fi
        else
            bits=own   # a program of the prefix's own (wineboot, cmd.exe)
        fi ;;
esac
case $bits in
    own) loader=$own ;;
    64) loader=$WINE_LIB/wine64 ;;
    32) loader=$WINE_LIB/wine ;;
esac
if ! runs "$loader"; then
    if [ "$bits" = 32 ]; then
        echo "This host cannot run 32-bit Windows programs (no IA-32 execution, so no wine32): ${1:-}" >&2
        echo "use the 64-bit build of the same sources (preset mingw64) here." >&2
    else
        echo "No Wine loader that runs ${1:-Wine's programs} here ($loader): install wine and wine64." >&2
    fi
    exit 2
fi
printf 'WINEARCH=%s\nWINESERVER=%s\nVZ_WINE_LOADER=%s\n' "$prefix" "$server" "$loader"
