// Tables made by the test builder, read back through the engine: header facts, fields, every record
// along the chain with every integer value, the last record, the highest values and the counter,
// over every level, block size and block layout the builder can make.
#include "engine/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/crypt.h"
#include "table_builder.h"
#include "table_samples.h"
#include "test_env.h"

namespace tavrel_test {
namespace {

bool isIntegerCode(std::uint8_t type) {
    return type == fieldcode::Short || type == fieldcode::Long || type == fieldcode::AutoInc ||
           type == fieldcode::Date || type == fieldcode::Time;
}

std::optional<std::int32_t> expectedInteger(const Value& value) {
    if (value.kind() == Value::Kind::Blank) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value.integer());
}

// Records per chain block, in chain order, as the TableSpec lays them out.
std::vector<std::size_t> chainCounts(const TableSpec& spec) {
    if (!spec.blockRecordCounts.empty()) {
        return spec.blockRecordCounts;
    }
    std::vector<std::size_t> counts;
    const std::size_t per = spec.recordsPerBlock.value_or(blockCapacity(spec));
    for (std::size_t done = 0; done < spec.records.size(); done += per) {
        counts.push_back(std::min(per, spec.records.size() - done));
    }
    return counts;
}

std::uint16_t expectedFirstBlock(const TableSpec& spec, std::size_t chainBlocks) {
    if (chainBlocks == 0) {
        return 0;
    }
    if (!spec.chainOrder.empty()) {
        return spec.chainOrder.front();
    }
    std::uint16_t block = 1;
    while (std::find(spec.freeBlocks.begin(), spec.freeBlocks.end(), block) != spec.freeBlocks.end()) {
        ++block;
    }
    return block;
}

// Compares the current record of `cursor` with `record`: every integer field through integer(),
// every field's bytes through raw(). Returns false after reporting a difference.
bool sameRecord(const paradox::Cursor& cursor, const TableSpec& spec, const Record& record) {
    bool same = true;
    for (std::size_t f = 0; f < spec.fields.size(); ++f) {
        const FieldSpec& field = spec.fields[f];
        if (isIntegerCode(field.type)) {
            const std::optional<std::int32_t> actual = cursor.integer(f);
            if (actual != expectedInteger(record[f])) {
                ADD_FAILURE() << "field " << field.name << ": "
                              << (actual ? std::to_string(*actual) : std::string("blank"));
                same = false;
            }
        }
        const Bytes image = encodeValue(field, record[f]);
        const std::span<const std::uint8_t> raw = cursor.raw(f);
        if (!std::equal(raw.begin(), raw.end(), image.begin(), image.end())) {
            ADD_FAILURE() << "field " << field.name << ": stored bytes differ";
            same = false;
        }
    }
    return same;
}

void checkRoundTrip(const TableSpec& spec) {
    TempDir dir;
    const std::string path = dir.file("roundtrip.db");
    writeTable(path, spec);
    // A protected table is offered a wrong password first: the right one need not come first.
    const auto passwords = secrets({"not it", spec.password});
    const paradox::Table table =
        spec.password.empty() ? paradox::Table::open(path) : paradox::Table::open(path, passwords);

    const paradox::TableInfo& info = table.info();
    const std::vector<std::size_t> counts = chainCounts(spec);
    EXPECT_EQ(info.fileType, spec.keyFields > 0 ? 0 : 2);
    EXPECT_EQ(info.version, spec.version);
    EXPECT_EQ(info.blockSize, spec.blockSizeCode * 1024u);
    EXPECT_EQ(info.recordSize, recordSize(spec));
    EXPECT_EQ(info.headerRecordCount,
              spec.headerRecordCount.value_or(static_cast<std::uint32_t>(spec.records.size())));
    EXPECT_EQ(info.keyFieldCount, spec.keyFields);
    EXPECT_EQ(info.fileBlocks, counts.size() + spec.freeBlocks.size());
    EXPECT_EQ(info.firstBlock, expectedFirstBlock(spec, counts.size()));
    EXPECT_EQ(info.autoIncCounter, spec.counter);
    EXPECT_EQ(info.encryption, paradox::crypt::passwordChecksum(spec.password));
    EXPECT_EQ(info.codePage, spec.version >= 5 ? spec.sortOrder.codePage : 0);
    if (spec.headerSize) {
        EXPECT_EQ(info.headerSize, *spec.headerSize);
    }
    EXPECT_EQ(table.keyed(), spec.keyFields > 0);
    EXPECT_EQ(table.encrypted(), !spec.password.empty());

    const std::vector<paradox::Field>& fields = table.fields();
    ASSERT_EQ(fields.size(), spec.fields.size());
    std::size_t offset = 0;
    std::optional<std::size_t> firstAutoInc;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE("field " + std::to_string(f));
        EXPECT_EQ(fields[f].name, spec.fields[f].name);
        EXPECT_EQ(static_cast<std::uint8_t>(fields[f].type), spec.fields[f].type);
        EXPECT_EQ(fields[f].sizeByte, spec.fields[f].size);
        EXPECT_EQ(fields[f].width, fieldWidth(spec.fields[f]));
        EXPECT_EQ(fields[f].offset, offset);
        offset += fieldWidth(spec.fields[f]);
        if (!firstAutoInc && spec.fields[f].type == fieldcode::AutoInc) {
            firstAutoInc = f;
        }
    }
    EXPECT_EQ(table.firstAutoIncField(), firstAutoInc);

    // Every record in table order.
    paradox::Cursor cursor = table.cursor();
    std::size_t seen = 0;
    int badRecords = 0;
    for (bool on = cursor.first(); on && badRecords < 3; on = cursor.next(), ++seen) {
        SCOPED_TRACE("record " + std::to_string(seen));
        ASSERT_LT(seen, spec.records.size()) << "more records than were written";
        EXPECT_TRUE(cursor.onRecord());
        badRecords += sameRecord(cursor, spec, spec.records[seen]) ? 0 : 1;
    }
    if (badRecords == 0) {
        EXPECT_EQ(seen, spec.records.size());
        EXPECT_FALSE(cursor.onRecord());
    }

    // The last record in table order, straight away on a fresh cursor.
    paradox::Cursor atEnd = table.cursor();
    ASSERT_EQ(atEnd.last(), !spec.records.empty());
    if (!spec.records.empty()) {
        SCOPED_TRACE("last record");
        EXPECT_TRUE(sameRecord(atEnd, spec, spec.records.back()));
    }

    // The highest non-blank value of each integer field.
    for (std::size_t f = 0; f < spec.fields.size(); ++f) {
        if (!isIntegerCode(spec.fields[f].type)) {
            continue;
        }
        std::optional<std::int32_t> highest;
        for (const Record& record : spec.records) {
            const std::optional<std::int32_t> value = expectedInteger(record[f]);
            if (value && (!highest || *value > *highest)) {
                highest = value;
            }
        }
        EXPECT_EQ(table.maxInteger(f), highest) << "field " << spec.fields[f].name;
    }
}

class RoundTripLevels : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(RoundTripLevels, EngineReadsWhatWasBuilt) {
    const auto [version, blockSizeCode, keyed] = GetParam();
    // Enough records for several blocks at every block size (963 of the smallest records fill 32 KiB).
    checkRoundTrip(sampleTable(static_cast<std::uint8_t>(version), keyed ? 1 : 0,
                               static_cast<std::uint8_t>(blockSizeCode), 1000));
}

INSTANTIATE_TEST_SUITE_P(Builder,
                         RoundTripLevels,
                         ::testing::Combine(::testing::Values(3, 4, 5, 9, 10, 11, 12),
                                            ::testing::Values(1, 2, 4, 16, 32),
                                            ::testing::Bool()));

// Protected tables at every level where the checksum's place changes (3.x: 0x25; later: 0x5C) and at
// small, middling and the largest block sizes, with a long password holding bytes above 0x7F.
TEST(RoundTripProtected, EveryLevelAndBlockSize) {
    for (const std::uint8_t version : std::vector<std::uint8_t>{3, 4, 5, 11, 12}) {
        for (const std::uint8_t blockSizeCode : std::vector<std::uint8_t>{1, 4, 32}) {
            for (const bool keyed : {false, true}) {
                SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(blockSizeCode) +
                             " KiB blocks" + (keyed ? ", keyed" : ""));
                TableSpec spec = sampleTable(version, keyed ? 1 : 0, blockSizeCode, 300);
                spec.password = kSamplePasswords[1];
                checkRoundTrip(spec);
            }
        }
    }
}

TEST(RoundTripShapes, EngineReadsWhatWasBuilt) {
    for (const ShapedTable& table : shapedSampleTables()) {
        SCOPED_TRACE(table.name);
        try {
            checkRoundTrip(table.spec);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// The counter in the header is whatever was stored, whatever the records hold, and the last record
// of a keyed table need not hold the highest auto-increment value.
TEST(RoundTripCounter, LastRecordAndHighestValueDiffer) {
    TableSpec spec;
    spec.version = 12;
    spec.keyFields = 1;
    spec.fields = {alphaField("Code", 4), autoIncField("Id")};
    spec.records = {{"a", 3}, {"b", 5}, {"c", 1}, {"d", 2}};
    spec.counter = 4;  // below the highest value
    spec.recordsPerBlock = 1;
    spec.chainOrder = {2, 4, 1, 3};
    TempDir dir;
    const std::string path = dir.file("keyed.db");
    writeTable(path, spec);
    const paradox::Table table = paradox::Table::open(path);
    EXPECT_EQ(table.info().autoIncCounter, 4);
    EXPECT_EQ(table.info().lastBlock, 3);
    paradox::Cursor cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(1), 2);
    EXPECT_EQ(table.maxInteger(1), 5);
}

// Block numbers and counts are unsigned 16-bit: a chain that starts above block 32767 and runs
// backwards through the file to block 1 must read as any other.
TEST(RoundTripLargeFiles, BlockNumbersAbove32767) {
    constexpr std::size_t kBlocks = 33000;
    TableSpec spec;
    spec.version = 12;
    spec.blockSizeCode = 1;
    spec.fields = {autoIncField("Id"), longField("Value")};
    for (std::size_t i = 0; i < kBlocks; ++i) {
        const int id = static_cast<int>(i) + 1;
        spec.records.push_back({id, i % 1000 == 0 ? Value() : Value(-id)});
    }
    spec.counter = static_cast<std::int32_t>(kBlocks);
    spec.recordsPerBlock = 1;
    for (std::size_t block = kBlocks; block >= 1; --block) {
        spec.chainOrder.push_back(static_cast<std::uint16_t>(block));
    }
    checkRoundTrip(spec);
}

}  // namespace
}  // namespace tavrel_test
