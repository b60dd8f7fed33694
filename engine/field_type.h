// Field types: the codes a field descriptor stores and everything the engine knows about each, in one
// table. The enum and the table are made from the same rows, so neither can miss a type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace paradox {

// How a descriptor's size byte is checked, and how wide the value it describes is.
enum class SizeRule : std::uint8_t {
    Fixed,     // the type has one size (the row's `size`); the size byte must be it
    Text,      // Alpha and Bytes: 1 to 255 bytes
    Blob,      // a leader of the value's first bytes, then the 10-byte BLOb descriptor
    Decimals,  // BCD: the size byte is the number of decimals (0 to 32); the value takes 17 bytes
};

// One row per type, in code order:
//   X(enumerator, code, name in messages, size rule, size of a Fixed type, integer encoding,
//     first file version that may hold it, 0 where tables of every version are read with it)
// The integer encoding is big-endian with the top bit inverted (Short, Long, AutoInc, Date, Time).
// AutoInc came with Paradox 5 (version 0x0A): in older tables the header's counter bytes hold other
// numbers, so such a field marks a malformed table.
#define PARADOX_FIELD_TYPES(X)                                 \
    X(Alpha, 0x01, "Alpha", Text, 0, false, 0)                 \
    X(Date, 0x02, "Date", Fixed, 4, true, 0)                   \
    X(Short, 0x03, "Short", Fixed, 2, true, 0)                 \
    X(Long, 0x04, "Long", Fixed, 4, true, 0)                   \
    X(Currency, 0x05, "Currency", Fixed, 8, false, 0)          \
    X(Number, 0x06, "Number", Fixed, 8, false, 0)              \
    X(Logical, 0x09, "Logical", Fixed, 1, false, 0)            \
    X(Memo, 0x0C, "Memo", Blob, 0, false, 0)                   \
    X(Binary, 0x0D, "Binary", Blob, 0, false, 0)               \
    X(FormattedMemo, 0x0E, "FormattedMemo", Blob, 0, false, 0) \
    X(Ole, 0x0F, "OLE", Blob, 0, false, 0)                     \
    X(Graphic, 0x10, "Graphic", Blob, 0, false, 0)             \
    X(Time, 0x14, "Time", Fixed, 4, true, 0)                   \
    X(Timestamp, 0x15, "Timestamp", Fixed, 8, false, 0)        \
    X(AutoInc, 0x16, "AutoInc", Fixed, 4, true, 0x0A)          \
    X(Bcd, 0x17, "BCD", Decimals, 0, false, 0)                 \
    X(Bytes, 0x18, "Bytes", Text, 0, false, 0)

// Field type codes as stored in the field descriptors.
enum class FieldType : std::uint8_t {
#define PARADOX_FIELD_TYPE_ENUMERATOR(name, code, ...) name = code,
    PARADOX_FIELD_TYPES(PARADOX_FIELD_TYPE_ENUMERATOR)
#undef PARADOX_FIELD_TYPE_ENUMERATOR
};

struct FieldTypeRow {
    FieldType type;
    const char* name;  // short English name for messages ("Long", "AutoInc", ...)
    SizeRule sizeRule;
    std::uint8_t size;          // bytes of a Fixed type, else 0
    bool integer;               // values in the integer encoding
    std::uint8_t firstVersion;  // lowest file version whose tables may hold it; 0: every version
};

inline constexpr std::array kFieldTypes = {
#define PARADOX_FIELD_TYPE_ROW(name, code, text, rule, size, integer, firstVersion) \
    FieldTypeRow{FieldType::name, text, SizeRule::rule, size, integer, firstVersion},
    PARADOX_FIELD_TYPES(PARADOX_FIELD_TYPE_ROW)
#undef PARADOX_FIELD_TYPE_ROW
};

namespace field_type_detail {
consteval bool wellFormed() {
    for (std::size_t i = 0; i < kFieldTypes.size(); ++i) {
        const FieldTypeRow& row = kFieldTypes[i];
        if (i > 0 && kFieldTypes[i - 1].type >= row.type) {
            return false;  // out of code order, or a code twice
        }
        if ((row.sizeRule == SizeRule::Fixed) != (row.size != 0)) {
            return false;
        }
        if (row.integer && row.size != 2 && row.size != 4) {
            return false;
        }
    }
    return true;
}
}  // namespace field_type_detail
static_assert(field_type_detail::wellFormed(),
              "field type rows must be in code order, sized when Fixed, and 2 or 4 bytes when integer");

// The row of the type with this code, or nullptr when the code is not one the engine knows.
const FieldTypeRow* findFieldType(std::uint8_t code) noexcept;
// The row of a type (every FieldType has one).
const FieldTypeRow& fieldTypeRow(FieldType type) noexcept;

// Bytes the field takes in a record: the descriptor's size, except BCD (always 17 bytes; its size byte
// is the number of decimals).
std::uint16_t fieldWidth(FieldType type, std::uint8_t sizeByte) noexcept;

// Why a descriptor's size byte is impossible for its type, or nullopt when it is fine.
std::optional<std::string> fieldSizeProblem(FieldType type, std::uint8_t sizeByte);

// A short English name of the type for messages ("Long", "AutoInc", ...).
const char* fieldTypeName(FieldType type) noexcept;

// Integer types: Short, Long, AutoInc (and Date, Time, which use the same encoding).
bool isIntegerType(FieldType type) noexcept;

}  // namespace paradox
