# Cross build with one of Debian's cross toolchains (g++-<triplet>) against Debian's multiarch
# packages of the libraries (libfoo-dev:<arch> in /usr/lib/<triplet>, headers in /usr/include and
# /usr/include/<triplet>); scripts/setup.sh --arm (--arm64) installs both. Included by the
# toolchain files cmake/toolchain-<arch>.cmake after they set KX_CROSS_TRIPLET, KX_CROSS_PROCESSOR
# and KX_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KX_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${KX_CROSS_TRIPLET})
set(CMAKE_C_COMPILER ${KX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KX_CROSS_TRIPLET}-g++)
# GCC notes on ARM that the passing of some arguments changed in GCC 7.1; everything here is
# built by one compiler, so the notes only hide the warnings that matter.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# The target's libraries live in the host's own tree, under their triplet, so no root path is
# re-rooted; CMAKE_LIBRARY_ARCHITECTURE makes find_package and find_library look under
# /usr/lib/<triplet> (and nowhere under another architecture's directory).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${KX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The tests run through qemu-user. The multiarch libc6:<arch> puts the target's loader where the
# binaries ask for it (/lib/ld-linux-*.so.*) and every library the binaries need is in the
# multiarch directories, so no library root (-L) is given: one would pair the cross toolchain's
# loader with the multiarch libc, two different builds.
find_program(KX_QEMU_PROGRAM ${KX_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KX_QEMU_PROGRAM})
