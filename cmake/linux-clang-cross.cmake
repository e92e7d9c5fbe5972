# Cross-building the Linux program for another processor with clang and lld,
# against Debian's cross libraries and binutils for LINUX_TRIPLET (packages
# libstdc++-12-dev-<arch>-cross, libc6-dev-<arch>-cross,
# binutils-<triplet>): GCC's own cross compilers cannot be installed beside
# g++-multilib, which the DOS build needs. Included by the toolchain file of
# each processor, which names LINUX_PROCESSOR, LINUX_TRIPLET, the
# architecture of its Debian package (LINUX_DEBIAN_ARCHITECTURE) and the
# qemu-user emulator that runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LINUX_PROCESSOR})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${LINUX_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${LINUX_TRIPLET})
# The host's linker and strip know only its own processor.
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=lld)
find_program(CMAKE_STRIP ${LINUX_TRIPLET}-strip REQUIRED)
# The target's headers and libraries are where GNU cross tools keep them:
# <prefix>/<triplet>, beside the <prefix>/bin that holds its binutils.
get_filename_component(binutils_bin ${CMAKE_STRIP} DIRECTORY)
file(REAL_PATH ${binutils_bin}/.. binutils_prefix)
set(CMAKE_FIND_ROOT_PATH ${binutils_prefix}/${LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run through qemu-user; a dynamically linked one finds its
# libraries where Debian's multiarch packages put them (libc6:<arch>, ...).
find_program(LINUX_EMULATOR ${LINUX_EMULATOR_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINUX_EMULATOR})
