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

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
    bool exact = false;
    std::string ansi = Narrow(Widen(utf8, CP_UTF8), CP_ACP, &exact);
    if (!exact) {
        return std::nullopt;
    }
    return ansi;
}

}  // namespace vcl
