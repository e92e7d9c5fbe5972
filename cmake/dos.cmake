# Real-mode DOS programs (MZ .EXE files for a 386 or later) with Debian's own
# g++: -m16 code, no C library (dos/ holds the run-time and the DOS and BIOS
# calls), the header-only parts of the C++ library from g++-multilib's
# 32-bit headers, laid out by GNU ld with host/dos/crt/dos.ld.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_ASM_COMPILER gcc)
set(MORVANE_DOS ON CACHE BOOL "Build the real-mode DOS programs" FORCE)

# Free-standing 386 code: no exceptions, no RTTI, no unwind tables, no
# position independence, no stack protector or CET instructions (which a 386
# does not have), and the stack kept 4-byte aligned as the 16-bit stack is.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables \
-fno-unwind-tables -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none \
-fno-threadsafe-statics -mpreferred-stack-boundary=2 -fno-gnu-unique")
# -fno-gnu-unique: a function-local static of an inline function (such as
# the digit table of std::to_chars) is otherwise a "unique" symbol, and where
# the linker keeps one object's copy of it, it resolves the references of
# another object whose own copy it dropped to address 0: that object's
# std::to_chars wrote every two-digit number wrong, so from October on
# the month matched no user.
# C only where g++ lacks what is needed: GCC's named address spaces.
set(CMAKE_C_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic \
-fno-pie -fno-stack-protector -fcf-protection=none -mpreferred-stack-boundary=2")
set(CMAKE_ASM_FLAGS_INIT "-m16")
# The linker script overlays the code and data segments at offset 0; the
# script checks their sizes itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--no-check-sections")
# No program can be linked before dos/ is built.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
