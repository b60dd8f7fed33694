// The two integer encodings: little-endian header words, and record integers (big-endian, top bit
// flipped, zeros = blank).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/byte_order.h"
#include "table_image.h"

namespace engine_test {
namespace {

TEST(ByteOrderTest, RecordIntegers) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {{0x80, 0x00, 0x00, 0x01}, 1},
        {{0x80, 0x00, 0x00, 0x14}, 20},
        {{0x80, 0x00, 0x00, 0x00}, 0},
        {{0x7F, 0xFF, 0xFF, 0xFF}, -1},
        {{0x7F, 0xFF, 0xFF, 0xD8}, -40},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 2147483647},
        {{0x00, 0x00, 0x00, 0x01}, -2147483647},
        {{0x00, 0x00, 0x00, 0x00}, std::nullopt},  // blank; also why INT32_MIN cannot be stored
        {{0x80, 0x01}, 1},
        {{0x7F, 0xD8}, -40},
        {{0x80, 0x00}, 0},
        {{0xFF, 0xFF}, 32767},
        {{0x00, 0x01}, -32767},
        {{0x00, 0x00}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paradox::recordInteger(c.bytes), c.value);
        // The fixtures' encoder is the inverse (it writes what the engine must read).
        EXPECT_EQ(encodeInteger(c.value, c.bytes.size()), c.bytes);
    }
    EXPECT_THROW((void)paradox::recordInteger(std::vector<std::uint8_t>{0x80, 0, 0}), std::invalid_argument);
}

TEST(ByteOrderTest, LittleEndianWordsAndBounds) {
    const std::vector<std::uint8_t> bytes{0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80};
    EXPECT_EQ(paradox::u16le(bytes, 0), 0x1234);
    EXPECT_EQ(paradox::i16le(bytes, 2), -2);
    EXPECT_EQ(paradox::u32le(bytes, 2), 0x8000FFFEu);
    EXPECT_EQ(paradox::i32le(bytes, 2), static_cast<std::int32_t>(-2147418114));
    EXPECT_THROW((void)paradox::u16le(bytes, 5), std::out_of_range);
    EXPECT_THROW((void)paradox::u32le(bytes, 3), std::out_of_range);
    EXPECT_THROW((void)paradox::u32le(bytes, SIZE_MAX - 1), std::out_of_range);  // no wrap-around
}

// The writer beside i32le: the exact bytes, nothing around them touched, and read back as written.
TEST(ByteOrderTest, PutI32leWritesTheFourBytesI32leReads) {
    struct Case {
        std::int32_t value;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {300, {0x2C, 0x01, 0x00, 0x00}},        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},  {INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x04030201, {0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::uint8_t> bytes(6, 0xAA);
        paradox::putI32le(bytes, 1, c.value);
        EXPECT_EQ(bytes,
                  (std::vector<std::uint8_t>{0xAA, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3], 0xAA}));
        EXPECT_EQ(paradox::i32le(bytes, 1), c.value);
    }
    std::vector<std::uint8_t> bytes(6, 0xAA);
    EXPECT_THROW(paradox::putI32le(bytes, 3, 1), std::out_of_range);
    EXPECT_THROW(paradox::putI32le(bytes, SIZE_MAX - 1, 1), std::out_of_range);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(6, 0xAA)) << "nothing written out of bounds";
}

}  // namespace
}  // namespace engine_test
