#include "sys_error.h"

#include <windows.h>

#include "handles.h"

namespace vcl {

namespace {

bool isTrailingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

void cutTrailingBlanks(std::string& text) {
    while (!text.empty() && isTrailingBlank(text.back())) {
        text.pop_back();
    }
}

}  // namespace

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
    std::string text(buffer, length);
    cutTrailingBlanks(text);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
        cutTrailingBlanks(text);
    }
    return text;
}

}  // namespace vcl
