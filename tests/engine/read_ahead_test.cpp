// The chain walk reads ahead where the chain follows the file and one block at a time elsewhere; the
// records it hands out must be the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/error.h"
#include "engine/recent_read.h"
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

    EXPECT_EQ(table.maxInteger(0), static_cast<std::int32_t>(spec.records.size()));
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
    EXPECT_EQ(table.maxInteger(0), static_cast<std::int32_t>(spec.records.size()));
}

// Counts the reads that reach it.
class CountingSource final : public paradox::ByteSource {
  public:
    CountingSource(std::vector<std::uint8_t> bytes, int& reads)
        : inner_(std::move(bytes), "counted.db"), reads_(reads) {}
    const std::string& name() const noexcept override { return inner_.name(); }
    std::uint64_t size() const noexcept override { return inner_.size(); }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        ++reads_;
        inner_.readAt(offset, out);
    }

  private:
    paradox::MemoryByteSource inner_;
    int& reads_;
};

// Every read through the recent-read source returns the file's bytes, whether it is served from the
// kept bytes or not; reads inside the last small read do not reach the file, larger ones always do.
TEST(ReadAheadTest, RecentReadsAreServedFromMemoryWithTheSameBytes) {
    std::vector<std::uint8_t> file(200000);
    std::mt19937 random(7);
    for (auto& byte : file) {
        byte = static_cast<std::uint8_t>(random());
    }
    int reads = 0;
    const paradox::RecentReadSource source(std::make_unique<CountingSource>(file, reads));
    const auto check = [&](std::uint64_t offset, std::size_t size) {
        std::vector<std::uint8_t> got(size);
        source.readAt(offset, got);
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(offset);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << size << " bytes at " << offset;
    };
    check(2048, 4096);
    check(2048, 6);
    check(2048 + 4090, 6);  // the last 6 kept bytes
    check(2048 + 100, 3000);
    EXPECT_EQ(reads, 1);
    check(2048 + 4091, 6);  // one byte past the kept ones
    EXPECT_EQ(reads, 2);
    check(0, paradox::RecentReadSource::kMaxKept + 1);
    check(0, 10);  // the large read was not kept
    EXPECT_EQ(reads, 4);
    for (int i = 0; i < 2000; ++i) {
        const std::size_t size = random() % 5000;
        check(random() % (file.size() - size + 1), size);
    }
    std::vector<std::uint8_t> past(10);
    EXPECT_THROW(source.readAt(file.size() - 5, past), paradox::Error);
}

}  // namespace
}  // namespace engine_test
