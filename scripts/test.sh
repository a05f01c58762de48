#!/usr/bin/env bash
# Every test: the whole suite (unit and end-to-end) in the normal build, the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, the tests that run threads under
# ThreadSanitizer (its build preset builds only their executables), and the fuzz corpora as
# replays; then the whole suite again in the cross build for the register's board (armhf), run
# under qemu-user. KX_TEST_ARM64=1 adds the arm64 cross build and its suite.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/build.sh default
ctest --preset default -j "$jobs"
scripts/build.sh sanitize
ctest --preset sanitize -j "$jobs"
scripts/build.sh tsan
ctest --preset tsan -j "$jobs"
arm=(armhf)
[ "${KX_TEST_ARM64:-0}" = 1 ] && arm+=(arm64)
for preset in "${arm[@]}"; do
  scripts/build.sh "$preset"
  ctest --preset "$preset" -j "$jobs"
done
