#!/usr/bin/env bash
# Runs a command (a Wine program) in a Wine prefix of its own whose audio
# endpoint server is the stand-in:
#   with-audio-standin.sh <mmdevapi.dll> <command...>
# The prefix is a copy of the run's template (tools/wine-test.sh exports it),
# made in the current folder, and goes with its wineserver when the command
# ends. The command's display is the caller's.
set -u
dll=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
template=${VZ_WINE_TEMPLATE:?run through tools/wine-test.sh, which makes the Wine prefix template}
prefix="$PWD/audio-standin-prefix-$$"
"$repo/tools/copy-prefix.sh" "$template" "$prefix" || exit 1
/usr/bin/python3 "$here/install_standin.py" "$prefix" "$dll" || exit 1
export WINEPREFIX="$prefix"
"$@"
rc=$?
"${WINESERVER:-wineserver}" -k >/dev/null 2>&1
rm -rf "$prefix"
exit $rc
