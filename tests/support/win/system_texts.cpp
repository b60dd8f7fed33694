/*
 * Asks the running system for the paths, error texts and facts that tests compare against. The
 * expected open error is put together from the full path and the trimmed system text. For
 * read-only tests, a guard object sets the attribute, a trial open shows whether it is enforced,
 * and an environment variable decides between skip and failure.
 */
#include "system_texts.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace win_test {

std::string fullPath(const std::string& path) {
    std::vector<char> buffer(32768);
    const DWORD length =
        ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // A failed call gives length 0, hence an empty string.
    return std::string(buffer.data(), length);
}

std::string systemText(DWORD code) {
    char buffer[1024] = {};
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                    0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    // The line break follows the period, so it must go first: "Access is denied.\r\n" ends as
    // "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string openErrorText(const std::string& path, DWORD code) {
    return "Cannot open file \"" + fullPath(path) + "\". " + systemText(code);
}

bool runningUnderWine() {
    // GetModuleHandleA adds no reference, so nothing is freed here.
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ReadOnlyAttribute::ReadOnlyAttribute(std::string path) : path_(std::move(path)) {
    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
}

ReadOnlyAttribute::~ReadOnlyAttribute() {
    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

std::string readOnlyNotEnforced(const std::string& path) {
    // OPEN_EXISTING with no write keeps the probe from creating or changing the file.
    const HANDLE probe = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return {};
    }
    ::CloseHandle(probe);
    return std::string("this user may write read-only files") +
           (runningUnderWine() ? " (Wine as root ignores the attribute)" : "") +
           "; the _unprivileged ctest entry runs this test as an ordinary user";
}

bool readOnlyRequired() {
    const char* value = std::getenv("TAVREL_REQUIRE_READONLY");
    // Only exactly "1" counts; unset, "0" or "true" give false.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace win_test
