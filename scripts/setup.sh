#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# As root it uses apt-get directly; otherwise through sudo.
# Usage: scripts/setup.sh [--fuzz]   (--fuzz adds clang 19 and its libFuzzer runtime)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libspdlog-dev libfmt-dev liblua5.4-dev
  zlib1g-dev libgmp-dev libre2-dev uuid-dev libhowardhinnant-date-dev
  libc-bin ccache
)
if [ "${1:-}" = "--fuzz" ]; then
  # clang 14 cannot compile libstdc++ 12's <expected>; clang 19 can.
  packages+=(clang-19 libclang-rt-19-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
