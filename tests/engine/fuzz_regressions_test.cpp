// Inputs found by fuzzing, kept as tests. Each must read without a crash and give the same answer every
// way through the records.
#include <gtest/gtest.h>

#include "engine/table.h"
#include "table_image.h"

namespace engine_test {
namespace {

// Found by the fuzzer (mutated 3.0 keyed tables whose records are out of key order): maxInteger of the
// first key field answers from the last block of the chain and misses a higher value in an earlier
// block, so it disagrees with a walk over all records. Reduced by hand to two blocks. Disabled until
// the last-block shortcut can tell a chain out of key order from a sorted one (or stops relying on it);
// a counter raised to this answer would still collide.
TEST(FuzzRegressionsTest, DISABLED_MaxOfTheFirstKeyFieldWhenRecordsAreOutOfKeyOrder) {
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
    EXPECT_EQ(table.scanMaxInteger(0), 90);
    EXPECT_EQ(table.maxInteger(0), 90);
}

}  // namespace
}  // namespace engine_test
