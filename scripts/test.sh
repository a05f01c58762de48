#!/usr/bin/env bash
# Every test: the whole suite (unit and end-to-end) in the normal build, the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, the tests that run threads under
# ThreadSanitizer (its build preset builds only their executables), and the fuzz corpora as
# replays.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/build.sh default
ctest --preset default -j "$jobs"
scripts/build.sh sanitize
ctest --preset sanitize -j "$jobs"
scripts/build.sh tsan
ctest --preset tsan -j "$jobs"
