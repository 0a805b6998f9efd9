#!/usr/bin/env bash
# Every script, and each native tool named on the command line, answers -h
# and --help with its usage on its standard output (exit 0, nothing on its
# error output) and refuses an option it does not know with exit 2, before it
# installs, builds or starts anything.
#   help_table_test.sh ROOT [NATIVE_TOOL...]
#   help_table_test.sh -h | --help
# Exit codes: 0 passed, 1 a case failed, 2 wrong arguments.
set -uo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^set /{/^#/!q;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  -*|'') echo "help_table_test.sh: needs the source tree's root (see --help)" >&2; exit 2 ;;
esac
root=$1
shift
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0

fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

commands=(
  "$root/scripts/test" "$root/scripts/demo" "$root/scripts/bench" "$root/scripts/fuzz" "$root/scripts/stress"
  "$root/scripts/check_layers" "$root/tests/scripts/check_layers_test.sh" "$root/tests/scripts/help_table_test.sh"
  "$root/.ci/run" "$root/resources/make_icons.sh" "$root/tests/support/check_pe_image.sh"
  "$root/tests/support/qmparams_cases.py" "$root/tests/e2e/qmowner_without_display.sh"
  "$root/tests/support/in_wine_slot.sh" "$root/tests/crash_reporter/collector.py"
  "$root/tests/crash_reporter/with_collector.sh" "$@"
)
for command in "${commands[@]}"; do
  name=$(basename "$command")
  for option in -h --help; do
    "$command" "$option" >"$out" 2>"$err"
    status=$?
    [ "$status" -eq 0 ] || fail "$name $option exits $status: $(cat "$err")"
    [ -s "$err" ] && fail "$name $option writes to its error output: $(cat "$err")"
    grep -q "$name" "$out" || fail "$name $option prints no usage naming it: $(head -n 3 "$out")"
  done
  "$command" --no-such-option >"$out" 2>"$err"
  status=$?
  [ "$status" -eq 2 ] || fail "$name --no-such-option exits $status, not 2"
  grep -q -- "--no-such-option\|usage\|--help" "$err" || fail "$name --no-such-option says nothing on its error output"
done
exit $((failures > 0))
