// Texts between the system's ANSI code page, in which the program names files and words its errors,
// and UTF-8, in which the pass reports its rows (so that a row can name a file the ANSI code page
// cannot spell) and the console program hands its text to the console. On POSIX systems names and
// texts are bytes taken as they are, and the conversions leave them unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vcl {

// The ANSI text in UTF-8; exact.
std::string AnsiToUtf8(std::string_view ansi);

// The UTF-8 text in the ANSI code page: a character the code page cannot spell becomes '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// The UTF-8 text in the ANSI code page when the code page spells every character of it; nullopt
// otherwise.
std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8);

// Why a file or folder (`what`: "table", "folder") named `utf8Path` is not opened: every ANSI call
// would reach it under a look-alike name, which may be another one's. UTF-8, as the error box shows it
// once converted.
std::string UnspellableNameText(std::string_view what, std::string_view utf8Path);

}  // namespace vcl
