#!/usr/bin/env bash
# Runs a crash-report test beside a loopback HTTPS collector (collector.py):
# makes the test certificate authority and the collector's certificate in
# WORK (once), starts the collector with a fresh state folder, runs COMMAND
# with the collector's whereabouts in its environment, then stops the
# collector. With --lldb-module, once COMMAND passed, LLDB reads each dump
# the collector took: it must name the exception and the thread that
# report.txt names, and list MODULE among the process's modules.
#   with_collector.sh [--lldb-module MODULE] WORK COMMAND [ARGUMENT...]
#   with_collector.sh -h | --help
# COMMAND sees QM_COLLECTOR_PORT (TLS), QM_COLLECTOR_DOWN_PORT (a port that
# closes every connection), and, as Windows paths, QM_COLLECTOR_CA (the
# authority's certificate, DER) and QM_COLLECTOR_RECEIVED (where each report
# taken lands). Only the test's own Wine prefix is told to trust the
# authority, by the test itself. Exit code: COMMAND's; 2 wrong arguments.
set -euo pipefail
module=
case "${1:-}" in
  -h|--help) sed -n '2,/^set /{/^#/!q;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  --lldb-module)
    [ $# -ge 2 ] || { echo "with_collector.sh: --lldb-module needs a MODULE (see --help)" >&2; exit 2; }
    module=$2
    shift 2 ;;
  -*|'') echo "with_collector.sh: needs WORK and COMMAND (see --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "with_collector.sh: needs WORK and COMMAND (see --help)" >&2; exit 2; }
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

windows_path() { printf 'Z:%s' "$(readlink -f "$1" | sed 's|/|\\|g')"; }

# The authority and the collector's certificate for 127.0.0.1, made once.
if [ ! -f "$work/collector.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Quorvel crash tests CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
  openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/collector.key" \
    -out "$work/collector.csr" 2>/dev/null
  # Wine's name check compares only the DNS names of the alternative names.
  printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
    >"$work/collector.ext"
  openssl x509 -req -in "$work/collector.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -days 3650 -extfile "$work/collector.ext" -out "$work/collector.pem.part" 2>/dev/null
  mv "$work/collector.pem.part" "$work/collector.pem"
fi

state=$(mktemp -d "$work/state.XXXXXX")
python3 "$here/collector.py" --cert "$work/collector.pem" --key "$work/collector.key" --state "$state" \
  2>"$state/collector.log" &
collector=$!
stop() {
  kill "$collector" 2>/dev/null || true
  wait "$collector" 2>/dev/null || true
  rm -rf "$state"
}
trap stop EXIT
for _ in $(seq 200); do
  [ -f "$state/port" ] && break
  kill -0 "$collector" 2>/dev/null || { cat "$state/collector.log" >&2; exit 1; }
  sleep 0.05
done
[ -f "$state/port" ] || { echo "with_collector.sh: the collector did not start" >&2; exit 1; }

mkdir -p "$state/received"
QM_COLLECTOR_PORT=$(cat "$state/port") QM_COLLECTOR_DOWN_PORT=$(cat "$state/down-port") \
  QM_COLLECTOR_CA=$(windows_path "$work/ca.der") QM_COLLECTOR_RECEIVED=$(windows_path "$state/received") \
  "$@" && status=0 || status=$?
[ "$status" -eq 0 ] || { echo "collector's log:" >&2; cat "$state/collector.log" >&2; exit "$status"; }

# An independent reader of the dumps: the exception, the crashed thread and
# the module, as report.txt says them.
check_dump() {
  local files=$1 output thread code
  output=$(lldb --batch -c "$files/crashdump.dmp" -o 'thread list' -o 'image list' 2>/dev/null)
  thread=$(sed -n 's/^process: [0-9]*, thread: \([0-9]*\)\r\{0,1\}$/\1/p' "$files/report.txt")
  code=$(sed -n 's/^exception: code 0x\([0-9A-Fa-f]*\) .*/\1/p' "$files/report.txt" | tr 'A-F' 'a-f')
  [ -n "$thread" ] && [ -n "$code" ] || { echo "$files/report.txt names no thread or exception" >&2; return 1; }
  grep -Eq "^\* thread #[0-9]+: tid = 0x0*$(printf '%x' "$thread"),.*stop reason = Exception 0x0*$(printf '%x' "0x$code")" <<<"$output" || {
    echo "LLDB names no exception 0x$code on thread $thread:" >&2; echo "$output" >&2; return 1; }
  grep -iq "$module" <<<"$output" || { echo "LLDB lists no $module:" >&2; echo "$output" >&2; return 1; }
  echo "LLDB: exception 0x$code on thread $thread, $module loaded ($files)"
}
if [ -n "$module" ]; then
  checked=0
  for files in "$state"/received/*/files; do
    [ -f "$files/crashdump.dmp" ] || continue
    check_dump "$files" || exit 1
    checked=$((checked + 1))
  done
  [ "$checked" -gt 0 ] || { echo "with_collector.sh: the collector took no dump for LLDB to read" >&2; exit 1; }
fi
exit 0
