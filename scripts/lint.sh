#!/usr/bin/env bash
# Checks that the sources of src/, tools/, tests/, bench/ and fuzz/ are formatted as .clang-format
# says, and runs clang-tidy with .clang-tidy over the sources of src/ and tools/ (their headers
# with them); any finding of either fails. clang-tidy reads the compile commands of the preset
# "lint" (configured here, never built: one command a source, where the other builds compile
# sources in batches, and clang's flags).
# Usage: scripts/lint.sh [--fix]
#   --fix  reformats the files instead of only checking them (clang-tidy's findings are fixed
#          by hand)
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *)
    echo "usage: $0 [--fix]" >&2
    exit 2
    ;;
esac
scripts/setup.sh --lint
jobs=$(nproc)

# Tracked files and new ones not yet added (but not the ignored), as they are in the tree.
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- src tools tests bench fuzz |
  grep -E '\.(h|cpp)$' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done)

status=0
if [ $fix -eq 1 ]; then
  printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -n 16 clang-format-19 -i
else
  # Each file not as clang-format would write it is named with the lines it would change.
  if ! printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -n 16 clang-format-19 --dry-run --Werror; then
    echo "lint: files not formatted as .clang-format says (scripts/lint.sh --fix formats them)" >&2
    status=1
  fi
fi

cmake --preset lint >/dev/null
# The sources of src/ and tools/ that the compile commands know (a header goes with them).
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '^(src|tools)/.*\.cpp$')
# clang-tidy says on standard error how many warnings it kept quiet (those of other headers);
# only its findings, on standard output, are shown.
if ! printf '%s\0' "${units[@]}" |
  xargs -0 -P "$jobs" -n 2 clang-tidy-19 -p build/lint --quiet 2>/dev/null; then
  echo "lint: clang-tidy found what .clang-tidy forbids (above)" >&2
  status=1
fi
exit $status
