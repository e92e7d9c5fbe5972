# The 64-bit ARM Linux program (arm64, ARMv8-A: a Raspberry Pi 3, 4, 5 or
# Zero 2 W under a 64-bit system), tested under qemu-user.
set(LINUX_PROCESSOR aarch64)
set(LINUX_TRIPLET aarch64-linux-gnu)
set(LINUX_DEBIAN_ARCHITECTURE arm64)
set(LINUX_EMULATOR_NAME qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
