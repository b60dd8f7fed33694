// The highest value of a table's first key field, taken from the last block of the chain alone, must
// always agree with the walk over every record, and the shortcut must decline whenever the header's
// lastBlock and the blocks around it disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/table.h"
#include "table_builder.h"
#include "table_samples.h"

namespace engine_test {
namespace {

using paradox::Table;
using tavrel_test::Bytes;
using tavrel_test::TableSpec;
namespace header = tavrel_test::header;

Table openBytes(Bytes bytes) {
    return Table::open(std::make_unique<paradox::MemoryByteSource>(std::move(bytes), "last.db"));
}

// Keyed on an AutoInc Id (field 0), with an Alpha field behind it; 1 KiB blocks, 34-byte records.
TableSpec idKeyed(std::vector<std::optional<long long>> ids) {
    TableSpec spec;
    spec.keyFields = 1;
    spec.blockSizeCode = 1;
    spec.fields = {tavrel_test::autoIncField("Id"), tavrel_test::alphaField("Name", 30)};
    for (const auto& id : ids) {
        spec.records.push_back({id ? tavrel_test::Value(*id) : tavrel_test::blank, "x"});
    }
    tavrel_test::sortRecordsByKey(spec);
    return spec;
}

std::vector<std::optional<long long>> upTo(long long last) {
    std::vector<std::optional<long long>> ids;
    for (long long id = 1; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

struct Answers {
    std::optional<std::optional<std::int32_t>> fromLastBlock;
    std::optional<std::int32_t> max;
    std::optional<std::int32_t> scan;
};

Answers answers(Bytes bytes, std::size_t field = 0) {
    const Table table = openBytes(std::move(bytes));
    return {table.maxIntegerFromLastBlock(field), table.maxInteger(field), table.scanMaxInteger(field)};
}

// The sample shapes (chains out of file order, empty blocks, also last, free blocks with stale
// records, truncated last block, other header sizes) on every level with an AutoInc field: the shortcut
// answers where the table has blocks, and always as the full walk does.
TEST(LastBlockTest, AgreesWithTheFullWalkOnEveryShape) {
    for (const int version : {10, 11, 12}) {
        for (const auto& shape : tavrel_test::tableShapes()) {
            TableSpec spec = tavrel_test::sampleTable(static_cast<std::uint8_t>(version), 1, 1, 20);
            shape.adjust(spec);
            SCOPED_TRACE(shape.name + ", version " + std::to_string(version));
            const Answers got = answers(tavrel_test::buildTable(spec));
            EXPECT_EQ(got.max, got.scan);
            if (spec.records.empty()) {
                EXPECT_FALSE(got.scan.has_value());
                continue;
            }
            ASSERT_TRUE(got.fromLastBlock.has_value()) << "the shortcut declined a sound table";
            EXPECT_EQ(*got.fromLastBlock, got.scan);
            EXPECT_EQ(got.scan, static_cast<std::int32_t>(spec.records.size()));
        }
    }
}

// Blank keys sort first and negative ones before positive ones, so the last record holds the highest.
TEST(LastBlockTest, BlanksAndNegativeValuesSortBeforeTheHighest) {
    const struct {
        const char* name;
        std::vector<std::optional<long long>> ids;
        std::optional<std::int32_t> highest;
        bool shortcut;  // false: the shortcut must leave it to the walk
    } cases[] = {
        {"blank, negative and positive", {std::nullopt, -40, -1, 0, 3, 2147483647}, 2147483647, true},
        {"only negative values", {-2147483647, -7, -2}, -2, true},
        {"a blank among negatives", {-5, std::nullopt, -9}, -5, true},
        {"only a blank", {std::nullopt}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableSpec spec = idKeyed(c.ids);
        spec.recordsPerBlock = 2;
        const Answers got = answers(tavrel_test::buildTable(spec));
        EXPECT_EQ(got.max, c.highest);
        EXPECT_EQ(got.scan, c.highest);
        EXPECT_EQ(got.fromLastBlock.has_value(), c.shortcut);
    }
}

// The shortcut holds only for the first key field; anywhere else the last record proves nothing.
TEST(LastBlockTest, OnlyTheFirstKeyFieldQualifies) {
    TableSpec keyedOnName;
    keyedOnName.keyFields = 1;
    keyedOnName.fields = {tavrel_test::alphaField("Name", 10), tavrel_test::autoIncField("Id")};
    keyedOnName.records = {{"a", 2}, {"b", 9}, {"c", 5}, {"d", 1}};
    keyedOnName.recordsPerBlock = 1;
    const Answers onName = answers(tavrel_test::buildTable(keyedOnName), 1);
    EXPECT_FALSE(onName.fromLastBlock.has_value());
    EXPECT_EQ(onName.max, 9);

    TableSpec unkeyed = idKeyed({3, 9, 4});
    unkeyed.keyFields = 0;
    unkeyed.records = {{3, "x"}, {9, "x"}, {4, "x"}};
    const Answers plain = answers(tavrel_test::buildTable(unkeyed));
    EXPECT_FALSE(plain.fromLastBlock.has_value());
    EXPECT_EQ(plain.max, 9);

    // A key of two fields orders by the first: equal Ids may follow each other.
    TableSpec twoKeys;
    twoKeys.keyFields = 2;
    twoKeys.fields = {tavrel_test::longField("Group"), tavrel_test::autoIncField("Id")};
    twoKeys.records = {{1, 8}, {2, 3}, {2, 5}, {2, 7}};
    twoKeys.recordsPerBlock = 2;
    const Answers onGroup = answers(tavrel_test::buildTable(twoKeys), 0);
    EXPECT_EQ(onGroup.fromLastBlock, std::optional<std::optional<std::int32_t>>(2));
    const Answers onId = answers(tavrel_test::buildTable(twoKeys), 1);
    EXPECT_FALSE(onId.fromLastBlock.has_value());
    EXPECT_EQ(onId.max, 8);
}

// The chain 2 -> 4 -> 1 -> 3 -> 5 -> 6 ends in two empty blocks; the last records are in block 1.
TEST(LastBlockTest, FindsTheLastRecordsBehindEmptyBlocksOfAChainOutOfFileOrder) {
    TableSpec spec = idKeyed(upTo(9));
    spec.blockRecordCounts = {3, 3, 3, 0, 0};
    spec.chainOrder = {2, 4, 1, 3, 5};
    spec.freeBlocks = {6};
    const Answers got = answers(tavrel_test::buildTable(spec));
    EXPECT_EQ(got.fromLastBlock, std::optional<std::optional<std::int32_t>>(9));
    EXPECT_EQ(got.scan, 9);

    // A chain of empty blocks only: every link checked back to the first block, no records.
    TableSpec empty = idKeyed({});
    empty.blockRecordCounts = {0, 0, 0};
    empty.chainOrder = {3, 1, 2};
    const Answers none = answers(tavrel_test::buildTable(empty));
    ASSERT_TRUE(none.fromLastBlock.has_value());
    EXPECT_FALSE(none.fromLastBlock->has_value());
    EXPECT_FALSE(none.max.has_value());

    // More empty blocks at the end than the shortcut steps over: the walk answers.
    TableSpec longTail = idKeyed(upTo(3));
    longTail.blockRecordCounts = std::vector<std::size_t>(70, 0);
    longTail.blockRecordCounts.front() = 3;
    const Answers tail = answers(tavrel_test::buildTable(longTail));
    EXPECT_FALSE(tail.fromLastBlock.has_value());
    EXPECT_EQ(tail.max, 3);
}

// Each way the header's lastBlock or the blocks around it can disagree makes the shortcut decline, and
// maxInteger still gives the walk's answer.
TEST(LastBlockTest, DeclinesWhenTheBlocksDoNotConfirmTheHeader) {
    // Chain 1 -> 2 -> 3 -> 4, two records each (Ids 1..8); block 5 free.
    TableSpec spec = idKeyed(upTo(8));
    spec.recordsPerBlock = 2;
    spec.freeBlocks = {5};
    const Bytes sound = tavrel_test::buildTable(spec);
    ASSERT_EQ(answers(sound).fromLastBlock, std::optional<std::optional<std::int32_t>>(8));
    const std::size_t idOffset = 6;  // of the first record in a block

    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"lastBlock names a block inside the chain",
         [](Bytes& b) { tavrel_test::putU16(b, header::LastBlock, 2); }},
        {"lastBlock is 0", [](Bytes& b) { tavrel_test::putU16(b, header::LastBlock, 0); }},
        {"lastBlock is past the end of the file",
         [](Bytes& b) { tavrel_test::putU16(b, header::LastBlock, 9); }},
        {"lastBlock names the free block", [](Bytes& b) { tavrel_test::putU16(b, header::LastBlock, 5); }},
        {"lastBlock names a free block that still claims records",
         [](Bytes& b) {
             tavrel_test::putU16(b, header::LastBlock, 5);
             tavrel_test::setBlockHeader(b, 5, 0, 4, 0);
         }},
        {"the block before does not link to the last",
         [](Bytes& b) { tavrel_test::setBlockHeader(b, 3, 0, 2, 34); }},
        {"the last block names no block before it",
         [](Bytes& b) { tavrel_test::setBlockHeader(b, 4, 0, 0, 34); }},
        {"the last block's record count is not whole records",
         [](Bytes& b) { tavrel_test::setBlockHeader(b, 4, 0, 3, 35); }},
        {"the last block is out of key order",
         [&](Bytes& b) { tavrel_test::putU32(b, tavrel_test::blockOffset(b, 4) + idOffset, 0x09000080); }},
        {"the last block ends below the first record of the table",
         [&](Bytes& b) {
             tavrel_test::putU32(b, tavrel_test::blockOffset(b, 1) + idOffset, 0x64000080);  // Id 100
         }},
        {"the last value is blank",
         [&](Bytes& b) { tavrel_test::putU32(b, tavrel_test::blockOffset(b, 4) + idOffset + 34, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = sound;
        c.damage(bytes);
        const Table table = openBytes(bytes);
        EXPECT_FALSE(table.maxIntegerFromLastBlock(0).has_value());
        // maxInteger is the walk's answer: the same value, or the same error.
        std::optional<std::int32_t> walked;
        std::string walkError;
        try {
            walked = table.scanMaxInteger(0);
        } catch (const paradox::Error& error) {
            walkError = error.what();
        }
        if (walkError.empty()) {
            EXPECT_EQ(table.maxInteger(0), walked);
        } else {
            EXPECT_THROW(table.maxInteger(0), paradox::Error) << walkError;
        }
    }
}

// A password-protected table's blocks are scrambled whole: the shortcut leaves it to the walk, which
// unscrambles each block it reads, also along a chain that switches between file order and jumps.
TEST(LastBlockTest, LeavesPasswordProtectedTablesToTheWalk) {
    for (const int version : {11, 12}) {
        TableSpec spec = idKeyed(upTo(200));
        spec.version = static_cast<std::uint8_t>(version);
        spec.password = "geheim";
        spec.recordsPerBlock = 20;
        spec.chainOrder = {1, 2, 3, 7, 8, 9, 4, 5, 6, 10};
        const std::vector<std::string> passwords = {"geheim"};
        const Table table = Table::open(
            std::make_unique<paradox::MemoryByteSource>(tavrel_test::buildTable(spec), "locked.db"),
            passwords);
        SCOPED_TRACE("version " + std::to_string(version));
        EXPECT_FALSE(table.maxIntegerFromLastBlock(0).has_value());
        EXPECT_EQ(table.maxInteger(0), 200);
        EXPECT_EQ(table.scanMaxInteger(0), 200);
        EXPECT_EQ(table.countRecords(), 200u);
    }
}

// Random keyed tables: chains in any order, empty blocks anywhere, free blocks with stale records,
// and a header whose lastBlock is sometimes wrong. Whatever the shortcut answers must be the walk's.
TEST(LastBlockTest, RandomLayoutsAgreeWithTheFullWalk) {
    std::mt19937 random(20261215);
    int answered = 0;
    for (int round = 0; round < 400; ++round) {
        const std::size_t records = random() % 40;
        std::vector<std::optional<long long>> ids;
        for (std::size_t i = 0; i < records; ++i) {
            const long long value = static_cast<long long>(random() % 2001) - 1000;
            ids.push_back(random() % 10 == 0 ? std::nullopt : std::optional<long long>(value));
        }
        TableSpec spec = idKeyed(ids);
        // A keyed table holds each key once.
        spec.records.erase(std::unique(spec.records.begin(), spec.records.end(),
                                       [&](const auto& a, const auto& b) {
                                           return tavrel_test::encodeValue(spec.fields[0], a[0]) ==
                                                  tavrel_test::encodeValue(spec.fields[0], b[0]);
                                       }),
                           spec.records.end());
        std::vector<std::size_t> counts;
        for (std::size_t left = spec.records.size(); left > 0 || random() % 3 == 0;) {
            const std::size_t take = std::min<std::size_t>(left, random() % 5);
            counts.push_back(take);
            left -= take;
            if (counts.size() > 60) {
                counts.back() += left;
                left = 0;
                break;
            }
        }
        if (counts.empty() && !spec.records.empty()) {
            counts.push_back(spec.records.size());
        }
        spec.blockRecordCounts = counts;
        const std::size_t freeCount = random() % 3;
        std::vector<std::uint16_t> numbers;
        for (std::size_t n = 1; n <= counts.size() + freeCount; ++n) {
            numbers.push_back(static_cast<std::uint16_t>(n));
        }
        std::shuffle(numbers.begin(), numbers.end(), random);
        spec.chainOrder.assign(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(counts.size()));
        spec.freeBlocks.assign(numbers.begin() + static_cast<std::ptrdiff_t>(counts.size()), numbers.end());
        if (!spec.records.empty() && random() % 2 == 0) {
            spec.staleRecord = spec.records.back();
            spec.staleRecord->front() = 5000;
        }
        if (spec.chainOrder.empty()) {
            continue;
        }
        Bytes bytes = tavrel_test::buildTable(spec);
        if (random() % 3 == 0) {
            tavrel_test::putU16(bytes, header::LastBlock,
                                static_cast<std::uint16_t>(random() % (numbers.size() + 2)));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const Answers got = answers(bytes);
        EXPECT_EQ(got.max, got.scan);
        if (got.fromLastBlock) {
            ++answered;
            EXPECT_EQ(*got.fromLastBlock, got.scan);
        }
    }
    // Most sound layouts must be answered by the shortcut, or it would be no shortcut at all.
    EXPECT_GT(answered, 150);
}

}  // namespace
}  // namespace engine_test
