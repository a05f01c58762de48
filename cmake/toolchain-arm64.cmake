# Debian arm64: `cmake --preset arm64` (scripts/setup.sh --arm64 installs what it needs).
set(KX_CROSS_TRIPLET aarch64-linux-gnu)
set(KX_CROSS_PROCESSOR aarch64)
set(KX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/KxDebianCross.cmake)
