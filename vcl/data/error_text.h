// The text under which an error reaches the user: the window's error box and the console program's
// rows show the same.
#pragma once

#include <string>

namespace vcl {

// The text the error box shows for an error's message: the message with a period appended, unless
// it is empty or already ends in a character whose code is 0x2E or lower (the period itself, the
// space and control characters, and the punctuation 0x21..0x2D such as ')' or '!').
std::string ErrorBoxText(const std::string& message);

}  // namespace vcl
