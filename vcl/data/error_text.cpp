/*
 * Finishes an error message for display.
 */
#include "error_text.h"

namespace vcl {

std::string ErrorBoxText(const std::string& message) {
    // Without the cast, a signed char of 0x80 or above would compare as negative and get no
    // period.
    if (message.empty() || static_cast<unsigned char>(message.back()) <= 0x2E) {
        return message;
    }
    return message + '.';
}

}  // namespace vcl
