/*
 * Rewrites text byte by byte in a single pass, never making it longer.
 */
#include "one_line.h"

namespace cli {

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // As signed char, bytes from 0x80 up would be negative and become '?'.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (text[i] == '\r' || text[i] == '\n') {
            // Steps over the LF, so "a\r\nb" gets one space, not two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            line += ' ';
        } else if (byte < 0x20 || byte == 0x7F) {
            line += '?';
        } else {
            line += text[i];
        }
    }
    return line;
}

}  // namespace cli
