// Field names as UTF-8, for comparing the engine's names (bytes in the table's code page) with text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine_test {

// `bytes` in the single-byte code page `codePage` as UTF-8; nullopt for a code page without a table.
std::optional<std::string> toUtf8(const std::string& bytes, std::uint16_t codePage);

}  // namespace engine_test
