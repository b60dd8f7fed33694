// The health check on built tables: each finding on a table that has it (and no other), several at
// once, duplicates in every order and range, and a damaged chain.
#include "engine/table_health.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/byte_source.h"
#include "engine/error.h"
#include "engine/table.h"
#include "plain_duplicates.h"
#include "table_builder.h"

namespace engine_test {
namespace {

using tavrel_test::Bytes;
using tavrel_test::Record;
using tavrel_test::TableSpec;
using tavrel_test::Value;

paradox::Table openBytes(Bytes bytes) {
    return paradox::Table::open(std::make_unique<paradox::MemoryByteSource>(std::move(bytes), "health.db"));
}

// A table file of `blocks` blocks in all, of which only the built ones (at the start) hold anything:
// the rest reads as zero bytes, as a large file that was extended but never written (sparse) does.
class ExtendedSource final : public paradox::ByteSource {
  public:
    ExtendedSource(Bytes bytes, std::uint64_t size) : bytes_(std::move(bytes)), size_(size) {}
    const std::string& name() const noexcept override { return name_; }
    std::uint64_t size() const noexcept override { return size_; }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        ASSERT_LE(offset + out.size(), size_);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = offset + i < bytes_.size() ? bytes_[static_cast<std::size_t>(offset + i)] : 0;
        }
    }

  private:
    Bytes bytes_;
    std::uint64_t size_;
    std::string name_ = "health.db";
};

// The table of `spec` in a file of `fileBlocks` blocks, whose header says it has `headerBlocks`.
paradox::Table openExtended(const TableSpec& spec, std::uint32_t fileBlocks, std::uint16_t headerBlocks) {
    Bytes bytes = tavrel_test::buildTable(spec);
    tavrel_test::putU16(bytes, tavrel_test::header::FileBlocks, headerBlocks);
    const std::uint64_t size = tavrel_test::getU16(bytes, tavrel_test::header::HeaderSize) +
                               std::uint64_t{fileBlocks} * spec.blockSizeCode * 1024u;
    return paradox::Table::open(std::make_unique<ExtendedSource>(std::move(bytes), size));
}

// A table with an auto-increment field and a name, one record per value (nullopt: blank).
TableSpec autoIncTable(const std::vector<std::optional<std::int32_t>>& values, std::uint16_t keyFields = 0) {
    TableSpec spec;
    spec.keyFields = keyFields;
    spec.blockSizeCode = 1;
    spec.fields = {tavrel_test::autoIncField("Id"), tavrel_test::alphaField("Name", 8)};
    for (const auto& value : values) {
        spec.records.push_back({value ? Value(*value) : Value(), Value("x")});
    }
    return spec;
}

// What a plain count of the values gives (blanks are no values).
PlainDuplicates<std::int32_t> countDuplicates(const std::vector<std::optional<std::int32_t>>& values) {
    std::vector<std::int32_t> present;
    for (const auto& value : values) {
        if (value) {
            present.push_back(*value);
        }
    }
    return plainDuplicates(present, paradox::kShownDuplicates);
}

TEST(TableHealthTest, SoundTableHasNoFinding) {
    const TableSpec spec = autoIncTable({1, 2, 3, 4, 5, 7, 9}, 1);
    const paradox::TableHealth health = paradox::checkHealth(openBytes(tavrel_test::buildTable(spec)));
    EXPECT_EQ(health.autoIncField, 0u);
    EXPECT_EQ(health.highest, 9);
    EXPECT_EQ(health.chainRecords, 7u);
    EXPECT_EQ(health.headerRecords, 7u);
    EXPECT_EQ(health.blockSize, 1024u);
    EXPECT_EQ(health.passes, 1u);
    EXPECT_FALSE(health.recordCountDiffers());
    EXPECT_FALSE(health.hasDuplicates());
    EXPECT_TRUE(health.firstDuplicates.empty());
    EXPECT_FALSE(health.nearFull());
}

TEST(TableHealthTest, TableWithoutAutoIncStillCountsItsRecords) {
    TableSpec spec;
    spec.fields = {tavrel_test::longField("N")};
    spec.records = {{1}, {1}, {2}};
    spec.headerRecordCount = 2;
    const paradox::TableHealth health = paradox::checkHealth(openBytes(tavrel_test::buildTable(spec)));
    EXPECT_EQ(health.autoIncField, std::nullopt);
    EXPECT_EQ(health.highest, std::nullopt);
    EXPECT_EQ(health.chainRecords, 3u);
    EXPECT_TRUE(health.recordCountDiffers());
    EXPECT_FALSE(health.hasDuplicates());  // a Long field is no auto-increment field
}

TEST(TableHealthTest, HeaderRecordCountAgainstTheChain) {
    // Records spread over several blocks, with an empty block in the chain, so that the chain's count
    // is a sum over blocks; the header says more, fewer, or (as a control) the same.
    for (const std::uint32_t header : {0u, 9u, 11u, 10u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(header);
        TableSpec spec = autoIncTable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        spec.blockRecordCounts = {3, 0, 4, 3};
        spec.headerRecordCount = header;
        const paradox::TableHealth health = paradox::checkHealth(openBytes(tavrel_test::buildTable(spec)));
        EXPECT_EQ(health.chainRecords, 10u);
        EXPECT_EQ(health.headerRecords, header);
        EXPECT_EQ(health.recordCountDiffers(), header != 10u);
        EXPECT_FALSE(health.hasDuplicates());
    }
}

TEST(TableHealthTest, NearFullFromTheBlocksTheFileHolds) {
    // 90% of 65535 is 58981.5: 58981 blocks are not more than 90%, 58982 are. The header's own count is
    // what the last writer believed: a header that disagrees with the file is a finding of its own and
    // does not decide whether the table is full.
    struct Case {
        std::uint32_t fileBlocks;
        std::uint16_t headerBlocks;
        bool nearFull;
    };
    const std::vector<Case> cases = {
        {1, 1, false},        {58981, 58981, false}, {58982, 58982, true},
        {65535, 65535, true}, {285, 60000, false},   {60000, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileBlocks) + " blocks, the header says " +
                     std::to_string(c.headerBlocks));
        const paradox::TableHealth health =
            paradox::checkHealth(openExtended(autoIncTable({1, 2}), c.fileBlocks, c.headerBlocks));
        EXPECT_EQ(health.fileBlocks, c.fileBlocks);
        EXPECT_EQ(health.headerBlocks, c.headerBlocks);
        EXPECT_EQ(health.nearFull(), c.nearFull);
        EXPECT_EQ(health.blockCountDiffers(), c.fileBlocks != c.headerBlocks);
        EXPECT_FALSE(health.recordCountDiffers());
    }
}

TEST(TableHealthTest, DuplicatedValuesInEveryOrderAndRange) {
    struct Case {
        std::string name;
        std::vector<std::optional<std::int32_t>> values;
        std::uint16_t keyFields;
    };
    const std::optional<std::int32_t> blank;
    std::vector<Case> cases = {
        // Keyed on the auto-increment field and a second field: equal values are neighbours.
        {"keyed, in key order", {1, 2, 2, 3, 3, 3, 4, 8, 8}, 2},
        // The same values, but the file is not in key order: found all the same.
        {"keyed, out of key order", {2, 8, 1, 3, 2, 3, 4, 3, 8}, 2},
        {"unkeyed, more than three", {9, 9, 4, 4, 7, 7, 1, 1, 5}, 0},
        {"negative values and blanks", {-5, blank, blank, -5, 0, 3, 0, blank, -1}, 0},
        {"the extremes", {INT32_MAX, INT32_MIN + 1, 1, INT32_MAX, INT32_MIN + 1}, 0},
        {"only blanks", {blank, blank, blank}, 0},
        {"no duplicate", {5, 1, 4, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableSpec spec = autoIncTable(c.values, c.keyFields);
        spec.recordsPerBlock = 2;
        const paradox::TableHealth health = paradox::checkHealth(openBytes(tavrel_test::buildTable(spec)));
        const auto [duplicated, smallest] = countDuplicates(c.values);
        EXPECT_EQ(health.duplicatedValues, duplicated);
        EXPECT_EQ(health.firstDuplicates, smallest);
        EXPECT_EQ(health.hasDuplicates(), duplicated != 0);
        EXPECT_EQ(health.chainRecords, c.values.size());
    }
}

// Blocks of a few hundred records, so that a block's values reach the counter together: values in
// order but for the highest, which sits in a middle block (as in a table whose last record landed in
// an earlier block), with blanks among them and a few values repeated after the order broke; and the
// same values shuffled. Every tenth value, so that they fill five buckets of the counter with bitmaps:
// one walk with the default budget, several with the smallest.
TEST(TableHealthTest, ManyRecordsPerBlockInAndOutOfOrder) {
    std::vector<std::optional<std::int32_t>> inOrder;
    for (std::int32_t value = 10; value <= 300000; value += 10) {
        inOrder.push_back(value);
        if (value % 970 == 0) {
            inOrder.push_back(std::nullopt);
        }
        if (value == 150000) {
            inOrder.push_back(400000);
        }
    }
    for (const std::int32_t again : {299990, 50, 200000, 50}) {
        inOrder.push_back(again);
    }
    std::vector<std::optional<std::int32_t>> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    const std::vector<std::pair<std::string, std::vector<std::optional<std::int32_t>>>> cases = {
        {"in order but the highest", inOrder}, {"shuffled", shuffled}};
    for (const auto& [name, values] : cases) {
        TableSpec spec = autoIncTable(values);
        spec.blockSizeCode = 4;
        const paradox::Table table = openBytes(tavrel_test::buildTable(spec));
        const auto [duplicated, smallest] = countDuplicates(values);
        ASSERT_EQ(duplicated, 3u);
        for (const std::size_t budget : {paradox::kHealthMemoryBudget, std::size_t{0}}) {
            SCOPED_TRACE(name + ", budget " + std::to_string(budget));
            const paradox::TableHealth health = paradox::checkHealth(table, budget);
            EXPECT_EQ(health.duplicatedValues, duplicated);
            EXPECT_EQ(health.firstDuplicates, smallest);
            EXPECT_EQ(health.highest, 400000);
            EXPECT_EQ(health.chainRecords, values.size());
            if (budget == 0) {
                EXPECT_GE(health.passes, 2u);
            } else {
                EXPECT_EQ(health.passes, 1u);
            }
        }
    }
}

// Values spread thinly over the whole 32-bit range, with the smallest budget: the check needs several
// walks over the chain and must still find exactly the duplicated values, and the same highest value
// and record count as with one walk.
TEST(TableHealthTest, SparseValuesBeyondTheBudgetTakeSeveralWalks) {
    std::mt19937 random(73);
    std::vector<std::optional<std::int32_t>> values;
    // More values than the smallest budget collects before it needs its buckets.
    for (int i = 0; i < 20000; ++i) {
        values.push_back(static_cast<std::int32_t>(random() | 1u));  // never the blank's INT32_MIN
    }
    for (const std::size_t from : {17u, 19999u, 1500u, 4u}) {
        values.push_back(values[from]);
    }
    values.push_back(std::nullopt);
    const Bytes bytes = tavrel_test::buildTable(autoIncTable(values));
    const auto [duplicated, smallest] = countDuplicates(values);
    ASSERT_EQ(duplicated, 4u);

    const paradox::Table table = openBytes(bytes);
    const paradox::TableHealth bounded = paradox::checkHealth(table, 0);
    EXPECT_GE(bounded.passes, 2u);
    EXPECT_EQ(bounded.duplicatedValues, duplicated);
    EXPECT_EQ(bounded.firstDuplicates, smallest);
    EXPECT_EQ(bounded.highest, table.maxInteger(0));
    EXPECT_EQ(bounded.chainRecords, values.size());

    const paradox::TableHealth roomy = paradox::checkHealth(table);
    EXPECT_EQ(roomy.passes, 1u);
    EXPECT_EQ(roomy.duplicatedValues, duplicated);
    EXPECT_EQ(roomy.firstDuplicates, smallest);
}

TEST(TableHealthTest, SeveralFindingsAtOnce) {
    TableSpec spec = autoIncTable({3, 1, 3, 2, 1, 6});
    spec.headerRecordCount = 4;
    const paradox::TableHealth health = paradox::checkHealth(openExtended(spec, 60000, 60000));
    EXPECT_TRUE(health.recordCountDiffers());
    EXPECT_TRUE(health.nearFull());
    EXPECT_EQ(health.duplicatedValues, 2u);
    EXPECT_EQ(health.firstDuplicates, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(health.highest, 6);
    EXPECT_EQ(health.chainRecords, 6u);
}

TEST(TableHealthTest, DamagedChainThrowsTheEnginesError) {
    TableSpec spec = autoIncTable({1, 2, 3, 4, 5, 6});
    spec.recordsPerBlock = 2;
    Bytes bytes = tavrel_test::buildTable(spec);
    tavrel_test::setBlockHeader(bytes, 2, 1, 1, 0);  // block 2 links back to block 1
    const paradox::Table table = openBytes(std::move(bytes));
    try {
        (void)paradox::checkHealth(table);
        ADD_FAILURE() << "a looping chain was walked";
    } catch (const paradox::Error& error) {
        EXPECT_EQ(error.code(), paradox::Errc::ChainLoop) << error.what();
    }
}

}  // namespace
}  // namespace engine_test
