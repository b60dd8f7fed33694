// Texts between the ANSI code page and UTF-8 on Windows, through UTF-16.
#include <windows.h>

#include "text_encoding.h"
#include "wide_text.h"

namespace vcl {

std::string AnsiToUtf8(std::string_view ansi) {
    return Narrow(Widen(ansi, CP_ACP), CP_UTF8);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return Narrow(Widen(utf8, CP_UTF8), CP_ACP);
}

std::string CodePageToUtf8(std::string_view text, unsigned codePage) {
    // 0 to 3 are no code pages but stand-ins (CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP): the system's
    // own, which need not be the one the table was written in.
    if (codePage <= CP_THREAD_ACP || ::IsValidCodePage(codePage) == FALSE) {
        return UnknownCodePageToUtf8(text);
    }
    return Narrow(Widen(text, codePage), CP_UTF8);
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
    bool exact = false;
    std::string ansi = Narrow(Widen(utf8, CP_UTF8), CP_ACP, &exact);
    if (!exact) {
        return std::nullopt;
    }
    return ansi;
}

}  // namespace vcl
