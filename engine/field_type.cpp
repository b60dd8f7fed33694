// Lookups in the field type table, and the size checks its size rules stand for.
#include "engine/field_type.h"

namespace paradox {

namespace {

inline constexpr std::uint16_t kBcdWidth = 17;
inline constexpr std::uint8_t kBcdMaxDecimals = 32;
inline constexpr std::uint8_t kBlobDescriptorSize = 10;  // after the leader: u32 ref, u32 length, u16 mod

// For each byte value, its row's index in kFieldTypes plus 1, or 0 when no type has that code.
constexpr std::array<std::uint8_t, 256> kRowOfCode = [] {
    std::array<std::uint8_t, 256> rows{};
    for (std::size_t i = 0; i < kFieldTypes.size(); ++i) {
        rows[static_cast<std::uint8_t>(kFieldTypes[i].type)] = static_cast<std::uint8_t>(i + 1);
    }
    return rows;
}();

}  // namespace

const FieldTypeRow* findFieldType(std::uint8_t code) noexcept {
    const std::uint8_t row = kRowOfCode[code];
    return row == 0 ? nullptr : &kFieldTypes[row - 1u];
}

const FieldTypeRow& fieldTypeRow(FieldType type) noexcept {
    // Every enumerator comes from a row, so the lookup cannot miss.
    return *findFieldType(static_cast<std::uint8_t>(type));
}

std::uint16_t fieldWidth(FieldType type, std::uint8_t sizeByte) noexcept {
    return fieldTypeRow(type).sizeRule == SizeRule::Decimals ? kBcdWidth : sizeByte;
}

std::optional<std::string> fieldSizeProblem(FieldType type, std::uint8_t sizeByte) {
    const FieldTypeRow& row = fieldTypeRow(type);
    const std::string size = std::to_string(sizeByte);
    switch (row.sizeRule) {
        case SizeRule::Fixed:
            if (sizeByte != row.size) {
                return "size " + size + ", but that type takes " + std::to_string(row.size) + " bytes";
            }
            return std::nullopt;
        case SizeRule::Decimals:
            if (sizeByte > kBcdMaxDecimals) {
                return "size " + size + ", but a BCD field has at most 32 decimals";
            }
            return std::nullopt;
        case SizeRule::Blob:
            if (sizeByte < kBlobDescriptorSize) {
                return "size " + size + ", smaller than the 10 bytes of a BLOb descriptor";
            }
            return std::nullopt;
        case SizeRule::Text:
            if (sizeByte == 0) {
                return "size 0";
            }
            return std::nullopt;
    }
    return std::nullopt;
}

const char* fieldTypeName(FieldType type) noexcept {
    return fieldTypeRow(type).name;
}

bool isIntegerType(FieldType type) noexcept {
    return fieldTypeRow(type).integer;
}

}  // namespace paradox
