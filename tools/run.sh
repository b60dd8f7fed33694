#!/bin/bash
# Sets up and builds Tavrel for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAVREL_BENCH=OFF
cmake --build build/win32
