// The system's description of an error code, as our own messages quote it: one rule for trimming
// it (system_message.cpp) and one call per platform that asks the system (system_message_win.cpp,
// system_message_posix.cpp).
#pragma once

#include <string>

namespace paradox {

// `text` (as the system gives it, e.g. FormatMessage's "Sharing violation.\r\n") with its trailing
// blanks and line breaks, then one final period, then blanks again cut off, so that it can end a
// sentence of ours: "Sharing violation". Nothing else changes; an empty text stays empty.
std::string TrimSystemMessage(std::string text);

// The system's text for `code`, trimmed by TrimSystemMessage: on Windows FormatMessageA's for a Win32
// error code or an HRESULT, in the system's language; on POSIX systems strerror's for an errno value.
// Empty when the system has no text for the code.
std::string SystemMessage(unsigned long code);

}  // namespace paradox
