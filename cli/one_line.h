// Text from outside (file names, arguments, messages that quote them) made fit for one line of a
// terminal or a log.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// `text` on one line: each line break (CR LF, LF or CR) becomes a space, and every other control
// character a '?' (a POSIX file name or an argument may hold any of them, an escape sequence among
// them, which a terminal would obey). Everything else stays as it is.
std::string OneLine(std::string_view text);

}  // namespace cli
