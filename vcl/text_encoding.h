// Texts between the system's ANSI code page, in which the program names files and words its errors,
// and UTF-8, in which the pass reports its rows (so that a row can name a file the ANSI code page
// cannot spell) and the console program hands its text to the console.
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

}  // namespace vcl
