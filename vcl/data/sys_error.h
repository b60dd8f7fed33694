// The system's description of an error code (a Win32 error code, or on POSIX systems an errno value),
// as error messages quote it.
#pragma once

#include <string>

namespace vcl {

// The system's text for `code` (paradox::SystemMessage: FormatMessageA's in the system's language,
// strerror's on POSIX systems), with its trailing blanks and line breaks and then its final period
// cut off ("Sharing violation.\r\n" becomes "Sharing violation"), so that it can end a sentence of
// our own. Empty when the system has no text for the code.
std::string SysErrorMessage(unsigned long code);

// Raises EOSError "<what>. <SysErrorMessage(code)>", or just "<what>" when the system has no text for
// `code` or `code` is 0 (a call that failed without saying why). `code` is a Win32 error code or an
// HRESULT. The one way the component layer reports a failed Windows call.
[[noreturn]] void RaiseOSError(const std::string& what, unsigned long code);

// RaiseOSError with GetLastError(); call it right after the call that failed. Windows only.
[[noreturn]] void RaiseLastOSError(const std::string& what);

}  // namespace vcl
