#!/usr/bin/env bash
# Every test: the sources' formatting and clang-tidy's checks (scripts/lint.sh, once the normal
# build is made), the whole suite (unit and end-to-end) in the normal build, then every test
# executable of that build once more as a whole with its cases shuffled (scripts/shuffled.sh:
# no case may lean on what another left behind), the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, the tests that run threads under
# ThreadSanitizer (its build preset builds only their executables), and the fuzz corpora as
# replays; then the whole suite again in the cross build for the register's board (armhf), run
# under qemu-user. KX_TEST_ARM64=1 adds the arm64 cross build and its suite.
# Each stage's time is printed at the end (and kept in build/test-stages.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# The normal build's suite runs two tests a core: its end-to-end cases spend most of their time
# waiting on the utility, the simulated drive and the clock, and one a core leaves a core idle
# half the time (42 s at one a core, 27 s at two). The sanitizer suites compute all the time; the
# cross builds' suite too (qemu), and at two a core one of its end-to-end cases, which waits for
# a second run under qemu, once ran out of its time: they keep one a core.
waiting_jobs=$((2 * jobs))
stages=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  stages+=("$(printf '%-22s %5d s' "$name" $((SECONDS - start)))")
}
SECONDS=0
stage "packages" scripts/setup.sh
# The later stages' packages (clang, clang-format and clang-tidy, the cross toolchains and their
# libraries, qemu-user) are installed while the normal build compiles, which needs none of
# them: fetching and unpacking them waits mostly on the network and the disk. Their output goes
# to build/setup-later.log, shown if they fail; the stage "packages, later" is what remains of
# them after the build.
later=(--clang --lint --arm)
[ "${KX_TEST_ARM64:-0}" = 1 ] && later+=(--arm64)
mkdir -p build
scripts/setup.sh "${later[@]}" >build/setup-later.log 2>&1 &
later_pid=$!
waitLater() {
  if ! wait "$later_pid"; then
    cat build/setup-later.log >&2
    return 1
  fi
}
stage "build default" scripts/build.sh default
stage "packages, later" waitLater
stage "lint" scripts/lint.sh
stage "tests default" ctest --preset default -j "$waiting_jobs"
stage "tests shuffled" scripts/shuffled.sh default
stage "build sanitize" scripts/build.sh sanitize
stage "tests sanitize" ctest --preset sanitize -j "$jobs"
stage "build tsan" scripts/build.sh tsan
stage "tests tsan" ctest --preset tsan -j "$jobs"
arm=(armhf)
[ "${KX_TEST_ARM64:-0}" = 1 ] && arm+=(arm64)
for preset in "${arm[@]}"; do
  stage "build $preset" scripts/build.sh "$preset"
  stage "tests $preset" ctest --preset "$preset" -j "$jobs"
done
stages+=("$(printf '%-22s %5d s' "all" "$SECONDS")")
printf '%s\n' "Stages:" "${stages[@]}" | tee build/test-stages.txt
