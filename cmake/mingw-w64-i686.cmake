# Cross-building the 32-bit Windows console program with Debian's mingw-w64.
# This machine cannot run 32-bit programs, under wine or otherwise, so the
# build is compiled and linked but not tested.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One file to copy: without the runtime linked in, the program cannot find
# libstdc++-6.dll and ends silently.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
