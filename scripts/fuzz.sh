#!/usr/bin/env bash
# Builds the fuzz targets with clang 19's libFuzzer (AddressSanitizer and UndefinedBehavior-
# Sanitizer on) and runs every target for SECONDS each (default 60), one after the other
# unless KX_FUZZ_JOBS says otherwise (below).
# Inputs that reach new code are merged into the target's corpus under fuzz/ (commit them if
# they are worth keeping); a crash, leak or failed check leaves its input in
# build/fuzz/findings/ and makes the script fail at the end. A summary with the executions of
# each target is printed and kept in build/fuzz/summary.txt. Each input may take 10 s and the
# process 2 GB unless the target sets its own limits (OPTIONS of kx_fuzz, given after these).
# AddressSanitizer keeps at most 32 MB of freed memory in quarantine (ASAN_OPTIONS, unless set):
# it counts in the process's size, which a target's memory limit measures.
#
# KX_FUZZ_JOBS=N runs up to N targets at the same time (default 1: one after the other), each
# in its own process with its own log; the summary lists them in the same order and form, and
# the script fails if any of them failed. Each process may take its memory limit (2 GB unless
# the target sets less), so N is bounded by the machine's memory as well as by its cores.
#
# Usage: [KX_FUZZ_JOBS=N] scripts/fuzz.sh [SECONDS] [TARGET-NAME-PATTERN]
#   scripts/fuzz.sh 36000          # ten hours a target, e.g. over a night or a weekend
#   scripts/fuzz.sh 600 tlv        # only the targets whose name contains "tlv"
#   KX_FUZZ_JOBS=14 scripts/fuzz.sh 3600   # an hour for every target, 14 at a time
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
pattern=${2:-}
jobs=${KX_FUZZ_JOBS:-1}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "KX_FUZZ_JOBS must be a whole number from 1, not '$jobs'" >&2
  exit 2
fi

scripts/setup.sh --clang
cmake --preset fuzz >/dev/null
# Only the fuzz targets are built; their list is written when the build is generated.
mapfile -t targets < <(cut -d'|' -f1 build/fuzz/fuzz_targets.txt)
cmake --build --preset fuzz --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}
findings=build/fuzz/findings
summary=build/fuzz/summary.txt
mkdir -p "$findings"
: >"$summary"

# Runs one target and writes its summary line to build/fuzz/<target>.result; fails when the
# target found something.
fuzz_one() {
  local name=$1 bin=$2 corpus=$3 options=$4
  local log=build/fuzz/$name.log result=build/fuzz/$name.result fresh status=0 runs
  mkdir -p "$corpus"
  fresh=$(mktemp -d)
  echo "== $name: ${seconds} s, corpus $corpus" >&2
  # shellcheck disable=SC2086 # the target's options are separate flags
  "$bin" "$fresh" "$corpus" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -timeout=10 ${options:-} -artifact_prefix="$findings/$name-" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "$name: FAILED (exit $status) after ${runs:-?} executions; see $log and $findings/" >"$result"
  else
    # Keep only what adds coverage to the corpus.
    "$bin" -merge=1 "$corpus" "$fresh" >>"$log" 2>&1 || true
    echo "$name: ${runs:-?} executions in ${seconds} s, no finding" >"$result"
  fi
  rm -rf "$fresh"
  [ "$status" -eq 0 ]
}

selected=()
while IFS='|' read -r target bin corpus options; do
  [[ -n "$pattern" && "$target" != *"$pattern"* ]] && continue
  selected+=("$target")
  rm -f "build/fuzz/$target.result"
  if [ "$jobs" -eq 1 ]; then
    fuzz_one "$target" "$bin" "$corpus" "${options:-}" </dev/null || true
    tee -a "$summary" <"build/fuzz/$target.result" >&2
  else
    # At most `jobs` targets at a time: wait for one to end before starting another.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    fuzz_one "$target" "$bin" "$corpus" "${options:-}" </dev/null &
  fi
done <build/fuzz/fuzz_targets.txt
wait

# The verdict; with several jobs also the summary, in the order of the list whatever order
# the targets ended in.
failed=0
for target in "${selected[@]}"; do
  result=build/fuzz/$target.result
  if [ -s "$result" ]; then
    line=$(cat "$result")
  else
    line="$target: FAILED (no result; see build/fuzz/$target.log)"
  fi
  [[ "$line" == *": FAILED "* ]] && failed=1
  [ "$jobs" -eq 1 ] || echo "$line" | tee -a "$summary" >&2
  rm -f "$result"
done
exit "$failed"
