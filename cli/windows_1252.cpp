#include "windows_1252.h"

#include <array>
#include <cstdint>
#include <string>

#include "engine/scope_exit.h"
#include "engine/wipe.h"
#include "utf8.h"

namespace cli {

namespace {

// The characters of the bytes 0x80..0x9F; the bytes 0xA0..0xFF are the code points U+00A0..U+00FF, and
// below 0x80 the code page is ASCII. The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) stand for the C1 controls of the same value, as Windows' own conversion has them.
constexpr std::array<char32_t, 32> kHighBytes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for `c`; nullopt when Windows-1252 has none.
std::optional<char> ByteFor(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(static_cast<unsigned char>(c));
    }
    for (std::size_t i = 0; i < kHighBytes.size(); ++i) {
        if (kHighBytes[i] == c) {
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
