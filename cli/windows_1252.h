// Windows-1252, the code page of Paradox passwords in Western installations, from UTF-8.
#pragma once

#include <optional>
#include <string_view>

#include "base/secret_string.h"

namespace cli {

// `utf8` in Windows-1252: nullopt when it is no valid UTF-8 or holds a character that Windows-1252
// lacks (no look-alikes). The result and every partial one are secrets: overwritten when they go.
std::optional<paradox::SecretString> Utf8ToWindows1252(std::string_view utf8);

}  // namespace cli
