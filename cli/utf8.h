// Reading UTF-8 one character at a time, checking every byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace cli {

// The character at `at` in `utf8` (at < utf8.size()), moving `at` past it; nullopt, with `at`
// unchanged, for a sequence that is no valid UTF-8 (a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate, beyond U+10FFFF).
std::optional<char32_t> NextUtf8Character(std::string_view utf8, std::size_t& at);

}  // namespace cli
