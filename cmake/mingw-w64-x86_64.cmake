# The 64-bit Windows console program, for Windows XP x64 (Server 2003) and
# later: built against that Windows' interface, so that a call from a later
# Windows does not compile. Its programs run under wine.
set(MINGW_PROCESSOR x86_64)
set(MINGW_WINDOWS_VERSION 0x0502)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
