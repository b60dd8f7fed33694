// Field type codes, their value widths and the sizes each type can have.
#include "engine/field_type.h"

namespace paradox {

namespace {

inline constexpr std::uint16_t kBcdWidth = 17;
inline constexpr std::uint8_t kBcdMaxDecimals = 32;
inline constexpr std::uint8_t kBlobDescriptorSize = 10;  // after the leader: u32 ref, u32 length, u16 mod

// The fixed size of a type, or 0 when the descriptor chooses it.
std::uint8_t fixedSize(FieldType type) noexcept {
    switch (type) {
        case FieldType::Logical:
            return 1;
        case FieldType::Short:
            return 2;
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoInc:
            return 4;
        case FieldType::Currency:
        case FieldType::Number:
        case FieldType::Timestamp:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

std::optional<FieldType> knownFieldType(std::uint8_t code) noexcept {
    switch (static_cast<FieldType>(code)) {
        case FieldType::Alpha:
        case FieldType::Date:
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::Currency:
        case FieldType::Number:
        case FieldType::Logical:
        case FieldType::Memo:
        case FieldType::Binary:
        case FieldType::FormattedMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
        case FieldType::Time:
        case FieldType::Timestamp:
        case FieldType::AutoInc:
        case FieldType::Bcd:
        case FieldType::Bytes:
            return static_cast<FieldType>(code);
    }
    return std::nullopt;
}

std::uint16_t fieldWidth(FieldType type, std::uint8_t sizeByte) noexcept {
    return type == FieldType::Bcd ? kBcdWidth : sizeByte;
}

std::optional<std::string> fieldSizeProblem(FieldType type, std::uint8_t sizeByte) {
    const std::string size = std::to_string(sizeByte);
    if (const std::uint8_t fixed = fixedSize(type); fixed != 0) {
        if (sizeByte != fixed) {
            return "size " + size + ", but that type takes " + std::to_string(fixed) + " bytes";
        }
        return std::nullopt;
    }
    switch (type) {
        case FieldType::Bcd:
            if (sizeByte > kBcdMaxDecimals) {
                return "size " + size + ", but a BCD field has at most 32 decimals";
            }
            return std::nullopt;
        case FieldType::Memo:
        case FieldType::Binary:
        case FieldType::FormattedMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            if (sizeByte < kBlobDescriptorSize) {
                return "size " + size + ", smaller than the 10 bytes of a BLOb descriptor";
            }
            return std::nullopt;
        default:  // Alpha, Bytes
            if (sizeByte == 0) {
                return "size 0";
            }
            return std::nullopt;
    }
}

const char* fieldTypeName(FieldType type) noexcept {
    switch (type) {
        case FieldType::Alpha:
            return "Alpha";
        case FieldType::Date:
            return "Date";
        case FieldType::Short:
            return "Short";
        case FieldType::Long:
            return "Long";
        case FieldType::Currency:
            return "Currency";
        case FieldType::Number:
            return "Number";
        case FieldType::Logical:
            return "Logical";
        case FieldType::Memo:
            return "Memo";
        case FieldType::Binary:
            return "Binary";
        case FieldType::FormattedMemo:
            return "FormattedMemo";
        case FieldType::Ole:
            return "OLE";
        case FieldType::Graphic:
            return "Graphic";
        case FieldType::Time:
            return "Time";
        case FieldType::Timestamp:
            return "Timestamp";
        case FieldType::AutoInc:
            return "AutoInc";
        case FieldType::Bcd:
            return "BCD";
        case FieldType::Bytes:
            return "Bytes";
    }
    return "unknown";
}

bool isIntegerType(FieldType type) noexcept {
    switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
        case FieldType::Date:
        case FieldType::Time:
            return true;
        default:
            return false;
    }
}

}  // namespace paradox
