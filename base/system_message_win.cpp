// The system's error texts on Windows: FormatMessageA, in the system's language.
#include <windows.h>

#include <memory>

#include "base/system_message.h"

namespace paradox {

std::string SystemMessage(unsigned long code) {
    // The system allocates the buffer (its texts have no fixed bound); the owner frees it on every path.
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    const std::unique_ptr<char, decltype(&::LocalFree)> owner(buffer, &::LocalFree);
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    return TrimSystemMessage(std::string(buffer, length));
}

}  // namespace paradox
