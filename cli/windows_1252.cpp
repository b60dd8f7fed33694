#include "windows_1252.h"

#include <cstdint>
#include <string>

#include "base/scope_exit.h"
#include "base/wipe.h"
#include "utf8.h"
#include "vcl/data/text_encoding_tables.h"

namespace cli {

namespace {

// Windows-1252 as the table of a table's code page has it (the five bytes it leaves undefined, 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D, stand for the C1 controls of the same value, as Windows' own conversion
// has them); below 0x80 the code page is ASCII.
consteval const vcl::CodePageTable& Windows1252() {
    for (const vcl::CodePageTable& table : vcl::kCodePageTables) {
        if (table.codePage == 1252) {
            return table;
        }
    }
    throw "no table of code page 1252";
}

// The byte for `c`; nullopt when Windows-1252 has none.
std::optional<char> ByteFor(char32_t c) {
    if (c < 0x80) {
        return static_cast<char>(c);
    }
    const auto& upper = Windows1252().upper;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == c && c != 0xFFFD) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<paradox::SecretString> Utf8ToWindows1252(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    // Wiped on every way out; a complete result is moved out first and leaves nothing behind.
    const paradox::ScopeExit wipeBytes([&bytes] { paradox::wipe(bytes); });
    for (std::size_t at = 0; at < utf8.size();) {
        const std::optional<char32_t> c = NextUtf8Character(utf8, at);
        const std::optional<char> byte = c ? ByteFor(*c) : std::nullopt;
        if (!byte) {
            return std::nullopt;
        }
        bytes += *byte;
    }
    return paradox::SecretString(std::move(bytes));
}

}  // namespace cli
