# The 32-bit ARM Linux program (armhf, ARMv7-A with VFPv3-D16, as Debian
# builds armhf: a Raspberry Pi 2 or later under a 32-bit system), tested
# under qemu-user.
set(LINUX_PROCESSOR armv7l)
set(LINUX_TRIPLET arm-linux-gnueabihf)
set(LINUX_DEBIAN_ARCHITECTURE armhf)
set(LINUX_EMULATOR_NAME qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
