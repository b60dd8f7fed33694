// The system's error texts on Windows: FormatMessage in the system's language.
#include <windows.h>

#include "sys_error.h"

#include "base/system_message.h"
#include "exceptions.h"
#include "handles.h"

namespace vcl {

std::string SysErrorMessage(unsigned long code) {
    // The system allocates the buffer (its texts have no fixed bound); the owner frees it on every path.
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    const UniqueLocalMemory owner(buffer);
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    return paradox::TrimSystemMessage(std::string(buffer, length));
}

void RaiseLastOSError(const std::string& what) {
    RaiseOSError(what, ::GetLastError());
}

}  // namespace vcl
