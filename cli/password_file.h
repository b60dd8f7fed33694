// Passwords for protected tables from a file, so that none has to stand on the command line (where
// other users can read it).
#pragma once

#include <string>

namespace vcl {
class TSession;
}

namespace cli {

// Reads `path` once and adds each line to `session` as a password: the line's bytes as typed
// (Windows-1252), without its line break (LF or CR LF); empty lines are no password. What was read is
// overwritten in memory afterwards. Raises vcl::EFOpenError when the file cannot be opened,
// vcl::EReadError when it cannot be read whole, vcl::Exception when it is larger than 1 MiB.
void AddPasswordsFromFile(const std::string& path, vcl::TSession& session);

}  // namespace cli
