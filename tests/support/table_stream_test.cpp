// A table streamed block by block is byte for byte the table the builder makes in memory.
#include "table_stream.h"

#include <gtest/gtest.h>

#include "table_samples.h"
#include "test_env.h"

namespace tavrel_test {
namespace {

TEST(TableStreamTest, WritesWhatTheBuilderBuilds) {
    TempDir dir;
    // The cases cover blocks filled to capacity, 300 records at 7 per block (a short last block),
    // a table without blocks, and a single record in a block of one.
    const struct {
        std::uint8_t version;
        std::uint16_t keys;
        std::uint8_t blockCode;
        std::size_t records;
        std::optional<std::size_t> perBlock;
    } cases[] = {
        {12, 1, 1, 50, std::nullopt}, {11, 0, 4, 300, 7}, {9, 1, 2, 0, std::nullopt}, {3, 0, 1, 1, 1}};
    for (const auto& c : cases) {
        TableSpec spec = sampleTable(c.version, c.keys, c.blockCode, c.records);
        spec.recordsPerBlock = c.perBlock;
        const std::string path = dir.file("streamed.db");
        const std::vector<Record> records = spec.records;
        // The generator takes over the records, because streamTable() refuses a spec that carries
        // its own; the full spec stays for the builder to compare with.
        TableSpec empty = spec;
        empty.records.clear();
        streamTable(path, empty, records.size(), [&](std::size_t i) { return records.at(i); });
        EXPECT_EQ(readFile(path), buildTable(spec))
            << "version " << int{c.version} << ", " << c.records << " records";
    }
    // Clearing the records leaves the chain order as the setting to be refused; the check throws
    // before the generator is called.
    TableSpec withLayout = sampleTable(12, 0, 1, 3);
    withLayout.chainOrder = {1};
    withLayout.records.clear();
    EXPECT_THROW(streamTable(dir.file("x.db"), withLayout, 3, [](std::size_t) { return Record{}; }),
                 std::invalid_argument);
}

}  // namespace
}  // namespace tavrel_test
