# The 32-bit Windows console program, for Windows XP SP3 and later: built
# against the Windows XP interface, so that a call from a later Windows does
# not compile. Its programs run under wine where 32-bit programs can start;
# elsewhere the tests that run them say so and are skipped.
set(MINGW_PROCESSOR i686)
set(MINGW_WINDOWS_VERSION 0x0501)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
