#!/usr/bin/env bash
# qmowner's owner window takes messages only, so Wine makes it also while it
# cannot reach the X display (a display just started and not yet listening),
# where a top-level window fails without an error code. Started with a
# display that does not exist, qmowner still starts the host, which needs the
# display for its own window and ends with -1: qmowner prints "exit -1" and
# ends with 11.
#   qmowner_without_display.sh IN_WINE_SLOT QMOWNER_EXE
# IN_WINE_SLOT is tests/support/in_wine_slot.sh: Wine runs in the test's
# slot, on a display that does not exist.
#   qmowner_without_display.sh -h | --help
# Exit codes: 0 passed, 1 failed, 2 wrong arguments.
set -uo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^set /{/^#/!q;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
[ $# -eq 2 ] && [[ "$1" != -* ]] || { echo "qmowner_without_display.sh: needs IN_WINE_SLOT and QMOWNER_EXE (see --help)" >&2; exit 2; }
output=$("$1" env DISPLAY=:59999 wine "$2" run --timeout 120 -- -product qmownernodisplay -cloud_instance -no_crash_report 2>&1 </dev/null)
status=$?
printf '%s\n' "$output"
if grep -q 'cannot create the owner window' <<<"$output"; then
  echo "FAILED: qmowner could not make its owner window without a display" >&2; exit 1
fi
[ "$status" -eq 11 ] || { echo "FAILED: qmowner ended with $status, not 11 (the host's own failure)" >&2; exit 1; }
grep -q '^exit -1' <<<"$output" || { echo "FAILED: no \"exit -1\" line" >&2; exit 1; }
exit 0
