#!/usr/bin/env bash
# Configures and builds one preset (default: "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
case "$preset" in
  armhf | arm64) scripts/setup.sh --arm ;;  # the cross toolchains, libraries and qemu-user
  *) scripts/setup.sh ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
