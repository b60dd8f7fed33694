/*
 * Builds and reads file images whose counter sits in bytes 73 to 76, lowest byte first.
 * withCounter() changes its own copy, so a test can keep the image from before and compare.
 */
#include "file_bytes.h"

#include <stdexcept>

namespace win_test {

Bytes patternedHeader(std::size_t size, std::int32_t counter) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Gives 3, 10, 17 and so on modulo 256; as 7 is odd, a value returns only after 256 bytes.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return size >= 77 ? withCounter(std::move(bytes), counter) : bytes;
}

std::int32_t counterIn(const Bytes& bytes) {
    if (bytes.size() < 77) {
        throw std::runtime_error("no counter in a file of " + std::to_string(bytes.size()) + " bytes");
    }
    const std::uint32_t raw =
        static_cast<std::uint32_t>(bytes[73]) | static_cast<std::uint32_t>(bytes[74]) << 8 |
        static_cast<std::uint32_t>(bytes[75]) << 16 | static_cast<std::uint32_t>(bytes[76]) << 24;
    return static_cast<std::int32_t>(raw);
}

Bytes withCounter(Bytes bytes, std::int32_t counter) {
    const auto raw = static_cast<std::uint32_t>(counter);
    for (int i = 0; i < 4; ++i) {
        // at() throws when the image is too short.
        bytes.at(73 + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(raw >> (8 * i));
    }
    return bytes;
}

}  // namespace win_test
