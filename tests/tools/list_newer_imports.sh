#!/usr/bin/env bash
# Writes the function names that MinGW-w64's headers declare only for
# Windows 8 and later: each header is compiled (as C, after windows.h) once
# for Windows 7 (_WIN32_WINNT 0x0601) and once for Windows 10 (0x0A00), GCC
# lists the functions each declares (-aux-info), and the names of the second
# list missing from the first are printed, sorted. check_imports.py reads
# the result (newer_imports.txt, made by this script and checked in):
#   tests/tools/list_newer_imports.sh > tests/tools/newer_imports.txt
# Headers that do not compile as C are left out.
set -euo pipefail
CC=${CC:-i686-w64-mingw32-gcc}
HEADERS=(
  windows.h audioclient.h avrt.h bcrypt.h cfgmgr32.h combaseapi.h commctrl.h commdlg.h
  d3d11.h d3d11_1.h d3d9.h dbghelp.h dbt.h dwmapi.h dxgi.h dxgi1_2.h dxgi1_3.h
  endpointvolume.h gdiplus.h hidsdi.h imm.h iphlpapi.h knownfolders.h mfapi.h mfidl.h
  mmdeviceapi.h mmsystem.h ncrypt.h netfw.h netioapi.h objbase.h ole2.h oleauto.h
  powrprof.h processthreadsapi.h propsys.h psapi.h richedit.h setupapi.h shellapi.h
  shellscalingapi.h shlobj.h shlwapi.h shobjidl.h synchapi.h timeapi.h tlhelp32.h
  userenv.h uxtheme.h versionhelpers.h winbase.h wincrypt.h winhttp.h wininet.h
  winnls.h winsock2.h winternl.h winuser.h ws2tcpip.h wtsapi32.h
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declared() {  # <version> <header>: the function names declared
    local out="$work/$2.$1.txt"
    printf '#include <windows.h>\n#include <%s>\n' "$2" >"$work/$2.$1.c"
    if "$CC" -x c -fsyntax-only -w -DUNICODE -D_UNICODE -D_WIN32_WINNT="$1" -DWINVER="$1" \
            -aux-info "$out" "$work/$2.$1.c" 2>/dev/null; then
        sed -n 's/^.*\*\/ *\(extern \)\{0,1\}.*[ *]\([A-Za-z_][A-Za-z0-9_]*\) *(.*$/\2/p' "$out"
    fi
}
for h in "${HEADERS[@]}"; do
    old=$(declared 0x0601 "$h" | sort -u)
    new=$(declared 0x0A00 "$h" | sort -u)
    [ -n "$new" ] || { echo "list_newer_imports: $h does not compile as C, left out" >&2; continue; }
    comm -13 <(echo "$old") <(echo "$new")
done | sort -u
