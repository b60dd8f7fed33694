// Texts on POSIX systems: file names and the program's texts are bytes, shown as they are (UTF-8 on
// every current system); there is no other code page to convert to or from.
#include "text_encoding.h"

namespace vcl {

std::string AnsiToUtf8(std::string_view ansi) {
    return std::string(ansi);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return std::string(utf8);
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
    return std::string(utf8);
}

}  // namespace vcl
