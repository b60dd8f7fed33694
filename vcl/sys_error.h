// The system's description of a Win32 error code, as error messages quote it.
#pragma once

#include <string>

namespace vcl {

// FormatMessageA's text for `code` in the system's language, with its trailing blanks and line breaks
// and then its final period cut off ("Sharing violation.\r\n" becomes "Sharing violation"), so that it
// can end a sentence of our own. Empty when the system has no text for the code.
std::string SysErrorMessage(unsigned long code);

}  // namespace vcl
