/*
 * Encodes code points as UTF-8, uses that encoder to turn text of an unknown code page into ASCII
 * and replacement characters, and words the refusal of an unspellable name.
 */
#include "text_encoding.h"
#include "error_text.h"

namespace vcl {

void AppendUtf8(std::string& utf8, char32_t c) {
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string UnknownCodePageToUtf8(std::string_view text) {
    std::string utf8;
    // Only a lower bound: a byte from 0x80 up becomes three bytes, so the string may still grow.
    utf8.reserve(text.size());
    for (const char byte : text) {
        AppendUtf8(utf8,
                   static_cast<unsigned char>(byte) < 0x80 ? static_cast<char32_t>(byte) : char32_t{0xFFFD});
    }
    return utf8;
}

std::string UnspellableNameText(std::string_view what, std::string_view utf8Path) {
    return ErrorBoxText(
        "Cannot open " + std::string(what) + " \"" + std::string(utf8Path) +
        "\": its name has characters that this system's ANSI code page cannot spell; rename it");
}

}  // namespace vcl
