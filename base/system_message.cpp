/*
 * Trims a message from its end only, in up to two passes around one period.
 */
#include "base/system_message.h"

namespace paradox {

namespace {

bool isTrailingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

void cutTrailingBlanks(std::string& text) {
    while (!text.empty() && isTrailingBlank(text.back())) {
        text.pop_back();
    }
}

}  // namespace

std::string TrimSystemMessage(std::string text) {
    cutTrailingBlanks(text);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
        // Blanks that stood before the period are now last: "Failed .\r\n" ends as "Failed".
        cutTrailingBlanks(text);
    }
    return text;
}

}  // namespace paradox
