#include "wide_text.h"

#include <windows.h>

namespace vcl {

namespace {

// The code pages for which WideCharToMultiByte takes neither WC_NO_BEST_FIT_CHARS nor a default
// character: UTF-8 and UTF-7 spell every character anyway (the system's ANSI code page can be UTF-8).
bool SpellsEverything(UINT codePage) noexcept {
    return codePage == CP_UTF8 || codePage == CP_UTF7;
}

}  // namespace

std::wstring Widen(std::string_view text, unsigned codePage) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view text, unsigned codePage, bool* exact) {
    if (exact != nullptr) {
        *exact = true;
    }
    if (text.empty()) {
        return {};
    }
    const UINT page = codePage == CP_ACP ? ::GetACP() : codePage;
    const DWORD flags = SpellsEverything(page) ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = SpellsEverything(page) ? nullptr : &usedDefault;
    const char* defaultChar = SpellsEverything(page) ? nullptr : "?";
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(page, flags, text.data(), size, nullptr, 0, defaultChar, usedDefaultOut);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(page, flags, text.data(), size, narrow.data(), length, defaultChar, usedDefaultOut);
    if (exact != nullptr) {
        // The flag catches a missing character; the way back catches what it does not (an unpaired
        // surrogate, a code page that maps two characters to one byte sequence).
        *exact = length > 0 && usedDefault == FALSE && Widen(narrow, page) == text;
    }
    return narrow;
}

}  // namespace vcl
