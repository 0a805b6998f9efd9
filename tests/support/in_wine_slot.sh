#!/usr/bin/env bash
# Runs a command in the Wine slot that ctest gave the test: the Wine prefix
# and the X display that scripts/test prepared for that slot
# (QM_WINE_SLOT_<ID>_PREFIX and QM_WINE_SLOT_<ID>_DISPLAY). ctest starts every
# Windows program of the tests through it (the Windows tree's emulator is
# "in_wine_slot.sh wine"); a test takes a slot with the ctest property
# RESOURCE_GROUPS wine_slot:1. Without a slot (ctest run by hand) the
# command runs in the prefix and on the display it inherits.
#   in_wine_slot.sh COMMAND [ARGUMENTS...]
#   in_wine_slot.sh -h | --help
# Exit codes: the command's; 2 when no command is given.
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^set /{/^#/!q;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  -*|'') echo "in_wine_slot.sh: needs a command (see --help)" >&2; exit 2 ;;
esac
# ctest: CTEST_RESOURCE_GROUP_0_WINE_SLOT=id:ID,slots:1
if [[ "${CTEST_RESOURCE_GROUP_0_WINE_SLOT:-}" =~ ^id:([A-Za-z0-9_]+), ]]; then
  slot=${BASH_REMATCH[1]}
  prefix_variable=QM_WINE_SLOT_${slot}_PREFIX
  display_variable=QM_WINE_SLOT_${slot}_DISPLAY
  if [ -z "${!prefix_variable:-}" ] || [ -z "${!display_variable:-}" ]; then
    echo "in_wine_slot.sh: slot $slot was not prepared (run the tests through scripts/test)" >&2
    exit 2
  fi
  export WINEPREFIX=${!prefix_variable} DISPLAY=${!display_variable}
fi
exec "$@"
