# 32-bit Windows: the build that ships.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TAVREL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
