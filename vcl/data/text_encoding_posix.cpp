// Texts on POSIX systems: file names and the program's texts are bytes, shown as they are (UTF-8 on
// every current system); there is no ANSI code page to convert to or from. A table's own code page is
// converted with the built-in tables (no iconv: a static program must not load its modules).
#include "text_encoding.h"
#include "text_encoding_tables.h"

namespace vcl {

std::string AnsiToUtf8(std::string_view ansi) {
    return std::string(ansi);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return std::string(utf8);
}

std::string CodePageToUtf8(std::string_view text, unsigned codePage) {
    for (const CodePageTable& table : kCodePageTables) {
        if (table.codePage == codePage) {
            std::string utf8;
            utf8.reserve(text.size() * 2);
            for (const char byte : text) {
                const auto value = static_cast<unsigned char>(byte);
                AppendUtf8(utf8, value < 0x80 ? char32_t{value} : char32_t{table.upper[value - 0x80u]});
            }
            return utf8;
        }
    }
    return UnknownCodePageToUtf8(text);
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
    return std::string(utf8);
}

}  // namespace vcl
