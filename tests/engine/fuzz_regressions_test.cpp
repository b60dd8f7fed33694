// Inputs found by fuzzing, kept as tests. Each must read without a crash and give the same answer every
// way through the records.
#include <gtest/gtest.h>

#include "engine/table.h"
#include "table_image.h"

namespace engine_test {
namespace {

// Found by the fuzzer (mutated 3.0 keyed tables whose records are out of key order), reduced by hand to
// two blocks: the highest value of the first key field sits in an earlier block, not in the last one,
// which the header names. A keyed table promises key order, but a damaged one need not keep it, so
// maxInteger must read every block rather than take the last record's value.
TEST(FuzzRegressionsTest, MaxOfTheFirstKeyFieldWhenRecordsAreOutOfKeyOrder) {
    TableImage image(3, 0, 1, {{"Key", 0x04, 4}, {"Name", 0x01, 8}}, 0);
    image.put16(0x0E, 1);  // firstBlock
    image.put16(0x10, 2);  // lastBlock
    image.put16(0x0C, 2);  // fileBlocks
    image.put32(0x06, 5);  // numRecords
    image.putBlock(1, 2, 0, 3);
    image.putInteger(1, 0, 0, 1);
    image.putInteger(1, 1, 0, 90);  // out of key order inside the block; the block's ends are in order
    image.putInteger(1, 2, 0, 5);
    image.putBlock(2, 0, 1, 2);
    image.putInteger(2, 0, 0, 10);
    image.putInteger(2, 1, 0, 20);
    const paradox::Table table = image.open();
    EXPECT_EQ(table.maxInteger(0), 90);
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(0), 20);  // the last record, in the block the header names as last
}

}  // namespace
}  // namespace engine_test
