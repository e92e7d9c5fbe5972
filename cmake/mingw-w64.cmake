# Cross-building the Windows console program with Debian's mingw-w64, the
# posix thread model (which GoogleTest needs), for MINGW_PROCESSOR and the
# oldest Windows it starts on, MINGW_WINDOWS_VERSION (_WIN32_WINNT's value);
# included by the toolchain file of each processor.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${MINGW_PROCESSOR}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PROCESSOR}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PROCESSOR}-w64-mingw32-windres)
# The target's headers and libraries are where GNU cross tools keep them:
# <prefix>/<target>, beside the <prefix>/bin that holds the compiler.
find_program(MINGW_COMPILER ${CMAKE_CXX_COMPILER} REQUIRED)
get_filename_component(mingw_bin ${MINGW_COMPILER} DIRECTORY)
file(REAL_PATH ${mingw_bin}/.. mingw_prefix)
set(CMAKE_FIND_ROOT_PATH ${mingw_prefix}/${MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The headers declare only what that Windows has.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=${MINGW_WINDOWS_VERSION} -DWINVER=${MINGW_WINDOWS_VERSION}")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# One file to copy: without the runtime linked in, the program cannot find
# libstdc++-6.dll and ends silently.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
