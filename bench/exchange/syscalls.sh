#!/usr/bin/env bash
# System calls of a whole run against the simulated drive: the utility is run under strace
# (-keep, the demo scenario, in a scratch directory); the read-class calls (read, poll) on the
# drive's port are counted and divided by the requests the drive received (fnsim --record).
# Usage: bench/exchange/syscalls.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
work=$(mktemp -d /tmp/kx-syscalls.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/tools/fnsim/fnsim" --scenario "$root/tools/fnsim/scenarios/demo.json" \
  --record requests.txt --run -- \
  strace -qq -o trace.txt "$build/src/utils/restore_registration/restore_registration" -keep \
  </dev/null >/dev/null 2>&1
exchanges=$(wc -l <requests.txt)
# The port is the terminal the run opened with O_NONBLOCK (its standard streams are inherited).
fd=$(sed -nE 's/^openat\(AT_FDCWD, "\/dev\/pts\/[0-9]+", [^)]*O_NONBLOCK[^)]*\) = ([0-9]+)$/\1/p' trace.txt | tail -1)
[ -n "$fd" ] || { echo "the port's open is not in the trace" >&2; exit 1; }
reads=$(grep -cE "^read\($fd," trace.txt || true)
polls=$(grep -cE "^poll\(\[\{fd=$fd," trace.txt || true)
all=$(wc -l <trace.txt)
echo "requests to the drive:          $exchanges"
echo "read calls on the port:         $reads"
echo "poll calls on the port:         $polls"
awk -v r="$reads" -v p="$polls" -v e="$exchanges" \
  'BEGIN { printf "read-class calls per exchange: %.1f\n", (r + p) / e }'
echo "system calls of the whole run:  $all"
