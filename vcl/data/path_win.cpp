#include <windows.h>

#include <vector>

#include "path.h"
#include "wide_text.h"

namespace vcl {

namespace {

bool IsSeparator(char c) noexcept {
    return c == '\\' || c == '/';
}

// The length of the character that starts at `at`: two bytes for a lead byte of the ANSI code page
// (when its trail byte is there), one otherwise.
std::size_t CharacterLength(std::string_view text, std::size_t at) noexcept {
    const auto byte = static_cast<BYTE>(text[at]);
    return at + 1 < text.size() && ::IsDBCSLeadByteEx(CP_ACP, byte) != 0 ? 2 : 1;
}

// Where the run of separator characters at the end of `text` starts; text.size() when it ends in
// another character.
std::size_t TrailingSeparatorsStart(std::string_view text) noexcept {
    std::size_t runStart = text.size();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        if (length == 1 && IsSeparator(text[at])) {
            if (runStart == text.size()) {
                runStart = at;
            }
        } else {
            runStart = text.size();
        }
        at += length;
    }
    return runStart;
}

// "D:": the current folder on a drive, to which a name is joined without a separator.
bool IsDriveAlone(std::string_view folder) noexcept {
    return folder.size() == 2 && folder[1] == ':' &&
           ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
}

// File names are compared without regard to case; the invariant locale's capitals are close to the
// file system's own table.
std::wstring Capitals(std::wstring_view text) {
    std::wstring upper(text.size(), L'\0');
    if (!text.empty()) {
        ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                       upper.data(), static_cast<int>(upper.size()));
    }
    return upper;
}

}  // namespace

std::string NormalizeFolder(std::string_view folder) {
    std::string normal;
    normal.reserve(folder.size());
    for (std::size_t at = 0; at < folder.size();) {
        const std::size_t length = CharacterLength(folder, at);
        if (length == 1 && folder[at] == '/') {
            normal += '\\';
        } else {
            normal.append(folder.substr(at, length));
        }
        at += length;
    }
    // A run of separators at the end is written once, unless the folder is nothing else ("\\" is no
    // folder, and shortening it to "\" would name the root instead).
    const std::size_t run = TrailingSeparatorsStart(normal);
    if (run > 0 && run + 1 < normal.size()) {
        normal.resize(run + 1);
    }
    return normal;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!folder.empty() && TrailingSeparatorsStart(folder) == folder.size() && !IsDriveAlone(folder)) {
        path += '\\';
    }
    path.append(name);
    return path;
}

std::string FolderKey(std::string_view folder) {
    const std::wstring wide = Widen(folder, CP_ACP);
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            // No full path to be had (a name too long or malformed): the folder as written.
            return std::string(folder);
        }
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    while (full.size() > 3 && full.back() == L'\\') {
        full.pop_back();
    }
    return Narrow(Capitals(std::wstring_view(full.data(), full.size())), CP_UTF8);
}

std::string NameKey(std::string_view utf8Name) {
    return Narrow(Capitals(Widen(utf8Name, CP_UTF8)), CP_UTF8);
}

}  // namespace vcl
