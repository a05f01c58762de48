#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# As root it uses apt-get directly; otherwise through sudo.
# Usage: scripts/setup.sh [--clang] [--lint] [--arm] [--arm64]
#   --clang  adds clang 19 and its sanitizer and libFuzzer runtimes (the sanitize and fuzz presets)
#   --fuzz   the same as --clang
#   --lint   adds clang-format 19 and clang-tidy 19 (scripts/lint.sh)
#   --arm    adds the armhf cross toolchain, the libraries the build links for armhf (Debian's
#            multiarch packages) and qemu-user to run its tests
#   --arm64  the same for arm64
set -euo pipefail

clang=0
lint=0
foreign_arches=()
for arg in "$@"; do
  case "$arg" in
    --clang | --fuzz) clang=1 ;;
    --lint) lint=1 ;;
    --arm) foreign_arches+=(armhf) ;;
    --arm64) foreign_arches+=(arm64) ;;
    *)
      echo "usage: $0 [--clang] [--lint] [--arm] [--arm64]" >&2
      exit 2
      ;;
  esac
done

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libspdlog-dev libfmt-dev liblua5.4-dev
  zlib1g-dev libgmp-dev libre2-dev uuid-dev libhowardhinnant-date-dev
  libc-bin ccache mold dpkg-dev file lintian man-db
)
if [ $clang -eq 1 ]; then
  # clang 14 cannot compile libstdc++ 12's <expected>; clang 19 can.
  packages+=(clang-19 libclang-rt-19-dev)
fi
if [ $lint -eq 1 ]; then
  # The versions of the compiler the clang presets use (14's clang-tidy cannot read <expected>).
  packages+=(clang-format-19 clang-tidy-19)
fi
# The libraries the build links, per architecture (the header-only ones are the same on all).
arch_libraries=(
  libc6-dev libstdc++-12-dev libgtest-dev libgmock-dev
  libsqlite3-dev libspdlog-dev libfmt-dev liblua5.4-dev zlib1g-dev libgmp-dev libre2-dev uuid-dev
)
declare -A cross_compiler=([armhf]=g++-arm-linux-gnueabihf [arm64]=g++-aarch64-linux-gnu)
for a in "${foreign_arches[@]}"; do
  packages+=("${cross_compiler[$a]}" qemu-user)
  for p in "${arch_libraries[@]}"; do packages+=("$p:$a"); done
done

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

need_update=0
for a in "${foreign_arches[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$a"; then
    echo "Adding the dpkg architecture $a" >&2
    "${sudo[@]}" dpkg --add-architecture "$a"
    need_update=1
  fi
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ] && exit 0

"${sudo[@]}" apt-get update -q
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
