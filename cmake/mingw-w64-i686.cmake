# The 32-bit Windows console program. This machine cannot run 32-bit
# programs, under wine or otherwise, so it is compiled and linked, not tested.
set(MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
