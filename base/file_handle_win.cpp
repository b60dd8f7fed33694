// Closing a file's handle on Windows: a HANDLE from CreateFileA, closed with CloseHandle.
#include <windows.h>

#include "base/file_handle.h"

namespace paradox {

void FileHandle::Close(Native handle) noexcept {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace paradox
