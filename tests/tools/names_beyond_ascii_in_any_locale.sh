#!/usr/bin/env bash
# A Windows file name beyond ASCII ("résumé.bin") is made under Wine
# whatever the locale of the shell that runs the tests: a shell without
# LANG (a fresh login, env -i) is in "C", whose character set Wine would
# name the Windows path's files in.
#   names_beyond_ascii_in_any_locale.sh <wine.sh> <file sharing test program>
exec env -u LANG -u LANGUAGE -u LC_CTYPE LC_ALL=C "$1" "$2" \
    --gtest_filter=SharedFileDownload.WritesTheBodyUnderTheOfferedName
