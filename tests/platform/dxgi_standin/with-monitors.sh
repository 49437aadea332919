#!/usr/bin/env bash
# Runs a command (a Wine program) on an X screen of its own that has several
# monitors, in a Wine prefix of its own whose programs see them:
#   with-monitors.sh <screen WxH> <monitor WxH+X+Y>... -- <command...>
# The first monitor is the primary screen. Wine takes its monitors from
# Xinerama when it does not use XRandR for its displays, and the X server's
# Xinerama answers with the RandR monitors xrandr sets. The prefix is a copy
# of the run's template (tools/wine-test.sh exports it), made in the current
# folder, with the duplication stand-in native first for the command's
# program, which runs as on Windows 10; it goes with its wineserver and the X server when the command
# ends.
set -u
screen=$1
shift
monitors=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do monitors+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
template=${VZ_WINE_TEMPLATE:?run through tools/wine-test.sh, which makes the Wine prefix template}
work="$PWD/monitors-$$"
rm -rf "$work"
mkdir -p "$work"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset -r 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    WINEPREFIX="$work/prefix" "${WINESERVER:-wineserver}" -k >/dev/null 2>&1
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
display=""
for _ in $(seq 100); do
    display=$(head -n1 "$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || { echo "with-monitors: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
n=0
for m in "${monitors[@]}"; do
    n=$((n + 1))
    # WxH+X+Y as xrandr wants it: W/mm x H/mm at 96 DPI.
    w=${m%%x*} rest=${m#*x}
    h=${rest%%+*} at=${rest#*+}
    output=none
    [ $n = 1 ] && output=screen
    xrandr --setmonitor "VZ$n" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${at%%+*}+${at#*+}" "$output" ||
        { echo "with-monitors: monitor $m could not be set" >&2; exit 1; }
done
"$repo/tools/copy-prefix.sh" "$template" "$work/prefix" || exit 1
program=""
for a; do case $a in *.exe) program=$(basename "$a"); break ;; esac; done
{
    printf '\n[Software\\\\Wine\\\\X11 Driver]\n"Managed"="N"\n"UseXRandR"="N"\n'
    # Windows 10, whose capture duplicates (Wine 8 says Windows 7).
    [ -n "$program" ] &&
        printf '\n[Software\\\\Wine\\\\AppDefaults\\\\%s]\n"Version"="win10"\n' "$program" &&
        printf '\n[Software\\\\Wine\\\\AppDefaults\\\\%s\\\\DllOverrides]\n"d3d11"="native,builtin"\n"dxgi"="native,builtin"\n' "$program"
} >>"$work/prefix/user.reg"
export WINEPREFIX="$work/prefix"
"$@"
rc=$?
exit $rc
