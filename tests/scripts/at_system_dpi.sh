#!/usr/bin/env bash
# Runs a Windows program under Wine at another system DPI, in a Wine prefix
# of its own (Wine takes one DPI for every monitor from the prefix's
# HKCU\Control Panel\Desktop\LogPixels, read when its server starts):
#
#   at_system_dpi.sh PREFIX DPI REGFILE PROGRAM [ARGUMENTS...]
#
# The prefix is made when missing and REGFILE imported into it; the DPI is
# written, the prefix's server is left to end by itself so that the next one
# reads it, and PROGRAM runs with QM_EXPECT_DPI=DPI. Exits with its code.
set -euo pipefail
usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
esac
[ $# -ge 4 ] || { usage >&2; exit 2; }
prefix=$1 dpi=$2 regfile=$3
shift 3
[[ "$dpi" =~ ^[0-9]+$ ]] || { echo "DPI must be a number: $dpi" >&2; exit 2; }

export WINEPREFIX=$prefix WINEDEBUG=-all
mkdir -p "$prefix"
wine reg import "$regfile" >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
# The server ends once its last program has; the next one reads the DPI.
wineserver -w
QM_EXPECT_DPI=$dpi wine "$@"
