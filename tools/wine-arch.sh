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
#
# tools/wine.sh, which starts every Wine process, sources it instead
# (VZ_WINE_ARCH_SOURCED=1) and calls wine_arch.

# wine_arch [PROGRAM]: sets WINEARCH, WINESERVER and VZ_WINE_LOADER; false,
# with the reason on stderr, where the host cannot run the program.
wine_arch() {
    _lib=${VZ_WINE_LIB:-/usr/lib/wine}
    if "$_lib/wine64" --version >/dev/null 2>&1; then
        WINEARCH=win64 WINESERVER=$_lib/wineserver64 _own=$_lib/wine64
    else
        WINEARCH=win32 WINESERVER=$_lib/wineserver32 _own=$_lib/wine
    fi
    case ${1:-} in
        "") _bits=own ;;
        i686) _bits=32 ;;
        x86_64) _bits=64 ;;
        *)
            # The PE header's machine field (64 86 is x86-64), read through
            # standard input: no process but the program's own carries its
            # name, for those that look for the program's process by it.
            _off=
            [ -f "$1" ] && _off=$(od -An -tu4 -j60 -N4 <"$1" 2>/dev/null | tr -d ' ')
            if [ -z "$_off" ]; then
                _bits=own   # no file: a program of the prefix's own (wineboot, cmd.exe)
            elif od -An -tx1 -j"$_off" -N6 <"$1" 2>/dev/null | grep -q '50 45 00 00 64 86'; then
                _bits=64
            else
                _bits=32
            fi ;;
    esac
    case $_bits in
        own) VZ_WINE_LOADER=$_own ;;
        64) VZ_WINE_LOADER=$_lib/wine64 ;;
        32) VZ_WINE_LOADER=$_lib/wine ;;
    esac
    # The prefix's own loader was just found to run.
    [ "$VZ_WINE_LOADER" = "$_own" ] && [ "$WINEARCH" = win64 ] && return 0
    "$VZ_WINE_LOADER" --version >/dev/null 2>&1 && return 0
    if [ "$_bits" = 32 ]; then
        echo "This host cannot run 32-bit Windows programs (no IA-32 execution, so no wine32): ${1:-}" >&2
        echo "use the 64-bit build of the same sources (preset mingw64) here." >&2
    else
        echo "No Wine loader that runs ${1:-Wine's programs} here ($VZ_WINE_LOADER): install wine and wine64." >&2
    fi
    return 1
}

if [ "${VZ_WINE_ARCH_SOURCED:-}" != 1 ]; then
    wine_arch "${1:-}" || exit 2
    printf 'WINEARCH=%s\nWINESERVER=%s\nVZ_WINE_LOADER=%s\n' "$WINEARCH" "$WINESERVER" "$VZ_WINE_LOADER"
fi
