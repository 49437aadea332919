#!/bin/sh
# The one rule by which every script, test and bench starts Wine: for a
# Windows program (or an architecture, i686 or x86_64; nothing stands for
# Wine's own programs such as wineboot) it prints, as shell assignments
# quoted for eval,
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
# with the reason on stderr, where the host cannot run the program. It
# leaves no other variable behind in the shell that sourced it.
wine_arch() {
    _wine_arch_choose "$@"
    set -- $?
    unset _wa_lib _wa_own _wa_bits _wa_off
    return "$1"
}

_wine_arch_choose() {
    _wa_lib=${VZ_WINE_LIB:-/usr/lib/wine}
    if "$_wa_lib/wine64" --version >/dev/null 2>&1; then
        WINEARCH=win64 WINESERVER=$_wa_lib/wineserver64 _wa_own=$_wa_lib/wine64
    else
        WINEARCH=win32 WINESERVER=$_wa_lib/wineserver32 _wa_own=$_wa_lib/wine
    fi
    case ${1:-} in
        "") _wa_bits=own ;;
        i686) _wa_bits=32 ;;
        x86_64) _wa_bits=64 ;;
        *)
            # The PE header's machine field (64 86 is x86-64) at the offset
            # the DOS header's little-endian field at 60 gives, whatever the
            # host's byte order; read through standard input: no process but
            # the program's own carries its name, for those that look for
            # the program's process by it.
            _wa_off=
            [ -f "$1" ] && _wa_off=$(od -An -tu1 -j60 -N4 <"$1" 2>/dev/null |
                { read -r b0 b1 b2 b3 && [ -n "$b3" ] && echo $((b0 + 256 * (b1 + 256 * (b2 + 256 * b3)))); })
            if [ -z "$_wa_off" ]; then
                _wa_bits=own   # no file: a program of the prefix's own (wineboot, cmd.exe)
            elif od -An -tx1 -j"$_wa_off" -N6 <"$1" 2>/dev/null | grep -q '50 45 00 00 64 86'; then
                _wa_bits=64
            else
                _wa_bits=32
            fi ;;
    esac
    case $_wa_bits in
        own) VZ_WINE_LOADER=$_wa_own ;;
        64) VZ_WINE_LOADER=$_wa_lib/wine64 ;;
        32) VZ_WINE_LOADER=$_wa_lib/wine ;;
    esac
    # The prefix's own loader was just found to run.
    [ "$VZ_WINE_LOADER" = "$_wa_own" ] && [ "$WINEARCH" = win64 ] && return 0
    "$VZ_WINE_LOADER" --version >/dev/null 2>&1 && return 0
    if [ "$_wa_bits" = 32 ]; then
        echo "This host cannot run 32-bit Windows programs (no IA-32 execution, so no wine32): ${1:-}" >&2
        echo "use the 64-bit build of the same sources (preset mingw64) here." >&2
    else
        echo "No Wine loader that runs ${1:-the programs of Wine} here ($VZ_WINE_LOADER): install wine and wine64." >&2
    fi
    return 1
}

# NAME='VALUE', quoted for eval whatever the value holds.
_wine_arch_print() {
    printf "%s='%s'\n" "$1" "$(printf '%s' "$2" | sed "s/'/'\\\\''/g")"
}

if [ "${VZ_WINE_ARCH_SOURCED:-}" != 1 ]; then
    wine_arch "${1:-}" || exit 2
    _wine_arch_print WINEARCH "$WINEARCH"
    _wine_arch_print WINESERVER "$WINESERVER"
    _wine_arch_print VZ_WINE_LOADER "$VZ_WINE_LOADER"
fi
