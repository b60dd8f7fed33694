// Passwords for protected tables from a file, so that none has to stand on the command line (where
// other users can read it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/secret_string.h"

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

// Reads `path` (ANSI) once, to its end (also a pipe, whose size the system does not know), and adds
// the passwords it holds (PasswordsOf) to `session`. What was read is overwritten in memory
// afterwards. Raises vcl::EFOpenError when the file cannot be opened, vcl::EReadError when a file
// cannot be read to the end of its size, and vcl::Exception, naming the file, when it is a folder, is
// larger than 1 MiB or holds no password at all (empty, or blank lines only).
void AddPasswordsFromFile(const std::string& path, vcl::TSession& session);

}  // namespace cli
