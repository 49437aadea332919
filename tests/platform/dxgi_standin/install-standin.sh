#!/usr/bin/env bash
# Puts the desktop-duplication stand-in into a Wine prefix for the given
# programs, the way a user's Windows 10 has a dxgi.dll that duplicates:
#   install-standin.sh <prefix> <folder of dxgi.dll and d3d11.dll> <program.exe>...
# The libraries go into the system folder each program loads them from (the
# 32-bit one for a 32-bit program in a 64-bit prefix, tools/wine-arch.sh),
# each program loads them native first, and Wine tells each program it runs
# on Windows 10 (Wine 8 says Windows 7, whose capture never duplicates).
# Used by the journeys (tests/journeys/duplication.py) and the media bench.
set -euo pipefail
prefix=$1 dlls=$2
shift 2
REPO=$(cd "$(dirname "$0")/../../.." && pwd)
for program; do
    eval "$("$REPO/tools/wine-arch.sh" "$program")"
    if [ "$WINEARCH" = win64 ] && [[ $VZ_WINE_LOADER != *64 ]]; then system=syswow64; else system=system32; fi
    # Prefixes share their files with the template they were copied from
    # (hard links): the copy replaces the link, never writes through it.
    cp --remove-destination "$dlls/dxgi.dll" "$dlls/d3d11.dll" "$prefix/drive_c/windows/$system/"
    name=$(basename "$program")
    printf '\n[Software\\\\Wine\\\\AppDefaults\\\\%s\\\\DllOverrides]\n"d3d11"="native,builtin"\n"dxgi"="native,builtin"\n' \
        "$name" >>"$prefix/user.reg"
    printf '\n[Software\\\\Wine\\\\AppDefaults\\\\%s]\n"Version"="win10"\n' "$name" >>"$prefix/user.reg"
done
