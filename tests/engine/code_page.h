// Field names as UTF-8, for comparing the engine's names (bytes in the table's code page) with text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine_test {

// `bytes` in code page 437, 866 or 1252 as UTF-8; nullopt for another code page.
std::optional<std::string> toUtf8(const std::string& bytes, std::uint16_t codePage);

}  // namespace engine_test
