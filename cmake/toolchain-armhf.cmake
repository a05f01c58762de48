# Debian armhf: `cmake --preset armhf` (scripts/setup.sh --arm installs what it needs).
set(KX_CROSS_TRIPLET arm-linux-gnueabihf)
set(KX_CROSS_PROCESSOR arm)
set(KX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/KxDebianCross.cmake)
