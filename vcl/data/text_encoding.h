// Texts between the system's ANSI code page, in which the program names files and words its errors,
// and UTF-8, in which the pass reports its rows (so that a row can name a file the ANSI code page
// cannot spell) and the console program hands its text to the console. On POSIX systems names and
// texts are bytes taken as they are, and the conversions between them and UTF-8 leave them unchanged;
// a table's own code page is converted on every system.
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

// `text`, bytes in the code page `codePage` (a table's, as its header names it:
// paradox::TableInfo::codePage), in UTF-8. Windows converts with its own tables of that code page; a
// POSIX system with the tables of text_encoding_tables.h (the single-byte code pages of Paradox
// tables, converting as Windows does but for bytes those code pages leave undefined above 0x9F, U+FFFD
// here). Where no table is known (0: the table does not say; a double-byte code page on a POSIX
// system, or one the system does not know) the text goes through UnknownCodePageToUtf8: a name is
// never shown in a guessed code page.
std::string CodePageToUtf8(std::string_view text, unsigned codePage);

// `text` in a code page that is not known: ASCII as it is, every other byte U+FFFD.
std::string UnknownCodePageToUtf8(std::string_view text);

// Appends `c` (a Unicode scalar value) to `utf8` in UTF-8.
void AppendUtf8(std::string& utf8, char32_t c);

// Why a file or folder (`what`: "table", "folder") named `utf8Path` is not opened: every ANSI call
// would reach it under a look-alike name, which may be another one's. UTF-8, as the error box shows it
// once converted.
std::string UnspellableNameText(std::string_view what, std::string_view utf8Path);

}  // namespace vcl
