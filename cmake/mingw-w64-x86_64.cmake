# 64-bit Windows: the same sources, for hosts whose kernel cannot run 32-bit code (and so no 32-bit Wine).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TAVREL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
