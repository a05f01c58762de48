#!/usr/bin/env bash
# Configures and builds one preset (default: "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
case "$preset" in
  armhf) scripts/setup.sh --arm ;;  # the cross toolchain, libraries and qemu-user
  arm64) scripts/setup.sh --arm64 ;;
  sanitize | tsan | fuzz) scripts/setup.sh --clang ;;
  *) scripts/setup.sh ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
