// The one rule for quoting a system's error text inside a message of our own.
#pragma once

#include <string>

namespace paradox {

// `text` (as the system gives it, e.g. FormatMessage's "Sharing violation.\r\n") with its trailing
// blanks and line breaks, then one final period, then blanks again cut off, so that it can end a
// sentence of ours: "Sharing violation". Nothing else changes; an empty text stays empty.
std::string TrimSystemMessage(std::string text);

}  // namespace paradox
