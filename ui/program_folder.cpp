#include "ui/program_folder.h"

#include <windows.h>

#include <vector>

namespace ui {

std::string FolderOf(std::string_view path) {
    const std::size_t last = path.find_last_of("\\:");
    if (last == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, last + 1));
}

std::string ProgramFolder() {
    // GetModuleFileNameA cuts the path to the buffer and then returns the buffer's size (Windows XP
    // does not even terminate it), so a full buffer means "try a bigger one". A cut path would name
    // a wrong folder; past the longest path the system allows, give none and let the chooser start
    // at its default.
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < size) {
            return FolderOf(std::string_view(buffer.data(), length));
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace ui
