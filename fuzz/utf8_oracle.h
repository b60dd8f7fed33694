// UTF-8 for the console fuzz targets' checks, decoded here rather than with the program's own reader:
// the well-formed byte sequences of the Unicode standard (no overlong form, no surrogate, nothing
// beyond U+10FFFF).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace fuzz {

struct Utf8Character {
    char32_t point;
    std::size_t length;  // in bytes
};

// The character that starts at `at` (< text.size()); nullopt where no well-formed sequence starts.
inline std::optional<Utf8Character> utf8At(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return Utf8Character{lead, 1};
    }
    // The length from the lead byte, and the range of the second byte: narrower after E0 (overlong),
    // ED (surrogates), F0 (overlong) and F4 (beyond U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) {
        return std::nullopt;
    }
    char32_t point = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return std::nullopt;
        }
        point = (point << 6) | (byte & 0x3Fu);
    }
    return Utf8Character{point, length};
}

}  // namespace fuzz
