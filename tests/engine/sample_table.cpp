// The engine tests' standard fixture.
#include "sample_table.h"

namespace engine_test {

TableImage sampleTable() {
    TableImage image(12, 0, 1, {{"Name", 0x01, 10}, {"Id", 0x16, 4}, {"Amount", 0x17, 2}});
    image.put32(0x06, 5);   // numRecords
    image.put16(0x0A, 4);   // blocksInUse
    image.put16(0x0C, 5);   // fileBlocks
    image.put16(0x0E, 1);   // firstBlock
    image.put16(0x10, 2);   // lastBlock
    image.put32(0x49, 12);  // autoIncCounter
    image.put16(0x4D, 4);   // firstFreeBlock

    image.putBlock(1, 5, 0, 2);
    image.putAlpha(1, 0, kName, "a");
    image.putInteger(1, 0, kId, 5);
    image.putAlpha(1, 1, kName, "b");
    image.putInteger(1, 1, kId, 9);

    image.putBlock(2, 0, 3, 1);
    image.putAlpha(2, 0, kName, "e");
    image.putInteger(2, 0, kId, 7);

    image.putBlock(3, 2, 5, 0);

    image.putBlock(4, 0, 2, 1);  // free: its prev is stale, its count was never reset
    image.putAlpha(4, 0, kName, "z");
    image.putInteger(4, 0, kId, 99);

    image.putBlock(5, 3, 1, 2);
    image.putAlpha(5, 0, kName, "c");
    image.putInteger(5, 0, kId, 12);
    image.putAlpha(5, 1, kName, "d");
    return image;
}

}  // namespace engine_test
