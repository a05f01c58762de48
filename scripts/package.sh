#!/usr/bin/env bash
# Builds the Debian packages restore_registration_<version>_<arch>.deb of the presets named
# (default: default armhf arm64, which make amd64, armhf and arm64) into build/packages/.
# Usage: scripts/package.sh [PRESET...]
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default armhf arm64)
mkdir -p build/packages
for preset in "${presets[@]}"; do
  scripts/build.sh "$preset"
  work=build/packages/.work/$preset
  rm -rf "$work"
  mkdir -p "$work"
  cpack --config "build/$preset/CPackConfig.cmake" -B "$PWD/$work" >"$work.log" 2>&1 ||
    { cat "$work.log" >&2; exit 1; }
  mv "$work"/*.deb build/packages/
done
ls -l build/packages/*.deb
