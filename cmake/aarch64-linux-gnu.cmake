# 64-bit ARM Linux (the processors of many NAS models), cross-built with Debian's g++-aarch64-linux-gnu.
# The release builds the console program with it, linked statically (TAVREL_STATIC), so that it needs
# nothing of the system it runs on; here it runs under QEMU's user-mode emulator (qemu-user-static).
# The tests are not built for it: they need pxlib for this processor as well.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What CMake runs of a program built here (ctest, try_run) runs under QEMU; a dynamically linked one
# finds its loader and libraries in the cross toolchain's folder.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
