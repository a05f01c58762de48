#!/usr/bin/env bash
# Runs every unit test executable of a build once more as a whole, its cases in random order
# (--gtest_shuffle), each from the folder ctest runs it in: a test that leans on what another
# left behind (a fake, a cache, a global) fails here although ctest, one process a case, passes.
#   scripts/shuffled.sh [preset]       preset "default" when none is given
# KX_SHUFFLE_SEED=N repeats the order of a run (its seed is printed, and printed again with a
# failure); without it each run takes a new seed. The output of a passing executable is kept in
# build/<preset>/shuffled/<name>.log; a failing one's is printed. Fails when any case fails.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
list=build/$preset/test_executables.txt
logs=build/$preset/shuffled
[ -f "$list" ] || { echo "no $list: configure and build the $preset preset first" >&2; exit 1; }
seed=${KX_SHUFFLE_SEED:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
echo "shuffled with seed $seed (KX_SHUFFLE_SEED=$seed repeats this order)"
mkdir -p "$logs"
# Two executables (one a core) at a time; each leaves its status beside its log.
jobs=$(nproc)
count=0
running=0
while IFS='|' read -r dir exe; do
  [ -n "$exe" ] || continue
  name=$(basename "$exe")
  count=$((count + 1))
  rm -f "$logs/$name.status"
  (
    status=0
    (cd "$dir" && "$exe" --gtest_shuffle --gtest_random_seed="$seed") >"$logs/$name.log" 2>&1 || status=$?
    echo "$status" >"$logs/$name.status"
  ) &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done <"$list"
wait
failed=()
while IFS='|' read -r dir exe; do
  [ -n "$exe" ] || continue
  name=$(basename "$exe")
  if [ "$(cat "$logs/$name.status" 2>/dev/null)" != 0 ]; then
    failed+=("$name")
    echo "---- $name failed (seed $seed):"
    grep -E '^\[  FAILED  \]|^.*: Failure$' "$logs/$name.log" | head -40 || true
    echo "(whole output: $logs/$name.log)"
  fi
done <"$list"
if [ ${#failed[@]} -gt 0 ]; then
  echo "shuffled: ${#failed[@]} of $count executables failed with seed $seed: ${failed[*]}" >&2
  exit 1
fi
echo "shuffled: all $count executables passed with seed $seed"
