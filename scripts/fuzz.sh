#!/usr/bin/env bash
# Builds the fuzz targets with clang 19's libFuzzer (AddressSanitizer and UndefinedBehavior-
# Sanitizer on) and runs every target for SECONDS each (default 60), one after the other.
# Inputs that reach new code are merged into the target's corpus under fuzz/ (commit them if
# they are worth keeping); a crash, leak or failed check leaves its input in
# build/fuzz/findings/ and makes the script fail at the end. A summary with the executions of
# each target is printed and kept in build/fuzz/summary.txt. Each input may take 10 s and the
# process 2 GB unless the target sets its own limits (OPTIONS of kx_fuzz, given after these).
# AddressSanitizer keeps at most 32 MB of freed memory in quarantine (ASAN_OPTIONS, unless set):
# it counts in the process's size, which a target's memory limit measures.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET-NAME-PATTERN]
#   scripts/fuzz.sh 36000          # ten hours a target, e.g. over a night or a weekend
#   scripts/fuzz.sh 600 tlv        # only the targets whose name contains "tlv"
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
pattern=${2:-}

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
failed=0
while IFS='|' read -r target bin corpus options; do
  name=$target
  [[ -n "$pattern" && "$name" != *"$pattern"* ]] && continue
  mkdir -p "$corpus"
  fresh=$(mktemp -d)
  log=build/fuzz/$name.log
  echo "== $name: ${seconds} s, corpus $corpus" >&2
  status=0
  # shellcheck disable=SC2086 # the target's options are separate flags
  "$bin" "$fresh" "$corpus" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -timeout=10 ${options:-} -artifact_prefix="$findings/$name-" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "$name: FAILED (exit $status) after ${runs:-?} executions; see $log and $findings/" |
      tee -a "$summary" >&2
  else
    # Keep only what adds coverage to the corpus.
    "$bin" -merge=1 "$corpus" "$fresh" >>"$log" 2>&1 || true
    echo "$name: ${runs:-?} executions in ${seconds} s, no finding" | tee -a "$summary" >&2
  fi
  rm -rf "$fresh"
done <build/fuzz/fuzz_targets.txt
exit "$failed"
