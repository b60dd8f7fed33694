// Passwords for protected tables from a file, so that none has to stand on the command line (where
// other users can read it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/secret_string.h"

namespace vcl {
class TSession;
}

namespace cli {

// The code page of Paradox passwords in Western installations: password files and typed answers are
// turned into it.
inline constexpr unsigned kPasswordCodePage = 1252;

// The passwords a password file's `content` holds, in order: each line's bytes as typed, without its
// line break (LF or CR LF); empty lines are no password. Paradox passwords are Windows-1252 bytes, but
// current editors save text as UTF-8: a leading UTF-8 byte-order mark is dropped, and a line that is
// valid UTF-8 with characters beyond ASCII is also given converted to Windows-1252, after itself.
std::vector<paradox::SecretString> PasswordsOf(std::string_view content);

// Reads `path` (ANSI) once and adds the passwords it holds (PasswordsOf) to `session`. What was read
// is overwritten in memory afterwards. Raises vcl::EFOpenError when the
// file cannot be opened, vcl::EOSError when its size cannot be read, vcl::EReadError when it cannot be
// read whole, vcl::Exception when it is larger than 1 MiB.
void AddPasswordsFromFile(const std::string& path, vcl::TSession& session);

}  // namespace cli
