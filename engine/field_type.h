// What the engine knows about each field type: which codes exist and how wide their values are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/table.h"

namespace paradox {

// The field type with this code, or nullopt when the code is not one the engine knows.
std::optional<FieldType> knownFieldType(std::uint8_t code) noexcept;

// Bytes the field takes in a record: the descriptor's size, except BCD (always 17 bytes; its size byte
// is the number of decimals).
std::uint16_t fieldWidth(FieldType type, std::uint8_t sizeByte) noexcept;

// Why a descriptor's size byte is impossible for its type, or nullopt when it is fine.
std::optional<std::string> fieldSizeProblem(FieldType type, std::uint8_t sizeByte);

// A short English name of the type for messages ("Long", "AutoInc", ...).
const char* fieldTypeName(FieldType type) noexcept;

}  // namespace paradox
