// Byte-order helpers for the two encodings of a Paradox file: little-endian header and block-header
// integers (read, and the one header integer that is written: the auto-increment counter), and the
// big-endian, sign-flipped integers inside records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

namespace paradox {

// Throws std::out_of_range when `size` bytes at `offset` are not all inside `bytes`. Written so that it
// cannot overflow: offset is compared first, then the room left after it. Callers check the file's
// own claims with their own messages first; this is the last line against a reader bug.
inline void requireBytes(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) {
        throw std::out_of_range("read outside a checked buffer");
    }
}

inline std::uint16_t u16le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    requireBytes(bytes, offset, 2);
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t u32le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    requireBytes(bytes, offset, 4);
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// Two's complement reinterpretation, done arithmetically so it is defined for every value.
inline std::int16_t i16le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint16_t raw = u16le(bytes, offset);
    return raw < 0x8000u ? static_cast<std::int16_t>(raw)
                         : static_cast<std::int16_t>(static_cast<int>(raw) - 0x10000);
}

inline std::int32_t i32le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint32_t raw = u32le(bytes, offset);
    return raw < 0x80000000u ? static_cast<std::int32_t>(raw)
                             : static_cast<std::int32_t>(static_cast<std::int64_t>(raw) - 0x100000000LL);
}

// Stores `value` at `offset` as i32le reads it back: little-endian, two's complement.
inline void putI32le(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    requireBytes(bytes, offset, 4);
    const auto raw = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(raw >> (8 * i));
    }
}

// A record integer of 2 or 4 bytes (Short; Long, AutoInc, Date, Time) is stored big-endian with the
// top bit inverted, so that the bytes sort like the values. All bytes zero is the blank value (and is
// why the most negative value of each width cannot be stored).
//
// Its image is those bytes read as one unsigned big-endian number: images compare as the values do,
// with the blank (image 0) below every value. Scans compare and count images and decode only what
// they report.
template <std::size_t Extent>
inline std::uint32_t integerImage(std::span<const std::uint8_t, Extent> bytes) noexcept {
    // The widths of a scan's field spelled out, which the compiler makes one load and a byte swap (a
    // loop over the bytes it keeps as a loop, at a branch per byte of every record).
    if constexpr (Extent == 4) {
        return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
               std::uint32_t{bytes[3]};
    } else if constexpr (Extent == 2) {
        return std::uint32_t{bytes[0]} << 8 | std::uint32_t{bytes[1]};
    }
    std::uint32_t image = 0;
    for (const std::uint8_t byte : bytes) {
        image = (image << 8) | byte;
    }
    return image;
}

// The value of a `width`-byte image (2 or 4), nullopt for the blank.
inline std::optional<std::int32_t> integerFromImage(std::uint32_t image, std::size_t width) {
    if (width != 2 && width != 4) {
        throw std::invalid_argument("record integers are 2 or 4 bytes");
    }
    if (image == 0) {
        return std::nullopt;
    }
    if (width == 2) {
        // 0x8000 becomes 0; below it the value is negative.
        return static_cast<std::int32_t>(image) - 0x8000;
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(image) - 0x80000000LL);
}

// The image of a 4-byte value (for tests and callers that start from a value).
inline std::uint32_t imageOf(std::int32_t value) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value) + 0x80000000LL);
}

// The value of a record integer of 2 or 4 bytes; nullopt when it is blank.
inline std::optional<std::int32_t> recordInteger(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 2 && bytes.size() != 4) {
        throw std::invalid_argument("record integers are 2 or 4 bytes");
    }
    return integerFromImage(integerImage(bytes), bytes.size());
}

}  // namespace paradox
