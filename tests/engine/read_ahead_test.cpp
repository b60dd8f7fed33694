// The chain walk reads ahead where the chain follows the file and one block at a time elsewhere; the
// records it hands out must be the same either way.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/table.h"
#include "table_builder.h"

namespace engine_test {
namespace {

using tavrel_test::TableSpec;

// 600 blocks of 1 KiB, far more than one read-ahead: the chain runs 1..250 in file order, then back
// from 400 to 251, then on from 401 to 600, so the walk switches between reading ahead and single
// blocks, and its read-ahead meets the end of a file that stops inside its last block.
TEST(ReadAheadTest, ChainsInAndOutOfFileOrderGiveEveryRecordOnce) {
    TableSpec spec;
    spec.blockSizeCode = 1;
    spec.fields = {tavrel_test::autoIncField("Id"), tavrel_test::alphaField("Name", 30)};
    const std::size_t perBlock = 29;
    const std::size_t blocks = 600;
    for (std::size_t i = 0; i < perBlock * blocks - 7; ++i) {
        spec.records.push_back({static_cast<long long>(i + 1), "n"});
    }
    spec.recordsPerBlock = perBlock;
    for (std::uint16_t b = 1; b <= 250; ++b) {
        spec.chainOrder.push_back(b);
    }
    for (std::uint16_t b = 400; b >= 251; --b) {
        spec.chainOrder.push_back(b);
    }
    for (std::uint16_t b = 401; b <= 600; ++b) {
        spec.chainOrder.push_back(b);
    }
    spec.truncateLastBlockTo = 6 + (perBlock - 7) * tavrel_test::recordSize(spec);
    const paradox::Table table = paradox::Table::open(
        std::make_unique<paradox::MemoryByteSource>(tavrel_test::buildTable(spec), "ahead.db"));

    EXPECT_EQ(table.scanMaxInteger(0), static_cast<std::int32_t>(spec.records.size()));
    EXPECT_EQ(table.countRecords(), spec.records.size());
    auto cursor = table.cursor();
    std::int32_t expected = 1;
    bool inOrder = true;
    for (bool on = cursor.first(); on; on = cursor.next(), ++expected) {
        inOrder = inOrder && cursor.integer(0) == expected;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected - 1, static_cast<std::int32_t>(spec.records.size()));
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(0), static_cast<std::int32_t>(spec.records.size()));
    // A second walk over the same table starts afresh.
    EXPECT_EQ(table.scanMaxInteger(0), static_cast<std::int32_t>(spec.records.size()));
}

}  // namespace
}  // namespace engine_test
