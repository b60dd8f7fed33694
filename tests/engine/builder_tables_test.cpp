// The engine against the test table builder (written apart from the engine and checked against pxlib):
// every level, keyed and unkeyed, in every block layout the builder offers, reads back exactly as built.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "engine/byte_source.h"
#include "engine/table.h"
#include "table_builder.h"
#include "table_samples.h"

namespace engine_test {
namespace {

using tavrel_test::TableSpec;
using tavrel_test::Value;

// Gives the value the engine should report for a built value: nullopt for a blank, so that a blank
// and a stored 0 stay distinct in the comparisons below.
std::optional<std::int32_t> expectedInteger(const Value& value) {
    if (value.kind() == Value::Kind::Blank) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value.integer());
}

// Builds the table in memory, without a temporary file, and compares it with its spec from the
// header down to the records. A failed ASSERT returns from this function only, so the calling test
// goes on to its next table.
void checkTable(const TableSpec& spec) {
    // The whole sample password list is offered for every table, protected or not.
    const paradox::Table table = paradox::Table::open(
        std::make_unique<paradox::MemoryByteSource>(tavrel_test::buildTable(spec), "built.db"),
        tavrel_test::secrets(tavrel_test::kSamplePasswords));
    EXPECT_EQ(table.info().version, spec.version);
    EXPECT_EQ(table.keyed(), spec.keyFields > 0);
    EXPECT_EQ(table.info().keyFieldCount, spec.keyFields);
    EXPECT_EQ(table.info().autoIncCounter, spec.counter);
    // Fatal on a mismatch, because the loops below use one index for both field lists.
    ASSERT_EQ(table.fields().size(), spec.fields.size());
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        EXPECT_EQ(table.fields()[i].name, spec.fields[i].name);
        EXPECT_EQ(static_cast<std::uint8_t>(table.fields()[i].type), spec.fields[i].type);
        EXPECT_EQ(table.fields()[i].sizeByte, spec.fields[i].size);
        EXPECT_EQ(table.fields()[i].width, tavrel_test::fieldWidth(spec.fields[i]));
    }

    // Every record, in chain order, every field byte for byte, integers decoded.
    auto cursor = table.cursor();
    std::size_t row = 0;
    // `row` advances with the cursor, so after the loop it holds the number of records visited; it
    // stays 0 when first() finds none.
    for (bool on = cursor.first(); on; on = cursor.next(), ++row) {
        // Stops before a surplus record would index past the end of spec.records; a shortfall is
        // caught by the count after the loop.
        ASSERT_LT(row, spec.records.size());
        for (std::size_t i = 0; i < spec.fields.size(); ++i) {
            const auto raw = cursor.raw(i);
            EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()),
                      tavrel_test::encodeValue(spec.fields[i], spec.records[row][i]))
                << "record " << row << ", field " << spec.fields[i].name;
            if (paradox::isIntegerType(table.fields()[i].type)) {
                EXPECT_EQ(cursor.integer(i), expectedInteger(spec.records[row][i]));
            }
        }
    }
    EXPECT_EQ(row, spec.records.size());
    EXPECT_EQ(table.countRecords(), spec.records.size());

    // last() must return false for an empty table. Otherwise it leaves the cursor on the final
    // record, which the loop below reads.
    ASSERT_EQ(cursor.last(), !spec.records.empty());
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        if (!paradox::isIntegerType(table.fields()[i].type)) {
            continue;
        }
        // Starting from nullopt rather than 0 keeps negative columns right: -7, blank, -2 gives
        // -2. With no records, or only blanks, maxInteger must return nullopt too.
        std::optional<std::int32_t> highest;
        for (const auto& record : spec.records) {
            const auto value = expectedInteger(record[i]);
            if (value && (!highest || *value > *highest)) {
                highest = value;
            }
        }
        EXPECT_EQ(table.maxInteger(i), highest) << spec.fields[i].name;
        // back() on an empty vector is undefined, and the cursor then has no record to read.
        if (!spec.records.empty()) {
            EXPECT_EQ(cursor.integer(i), expectedInteger(spec.records.back()[i])) << spec.fields[i].name;
        }
    }
}

TEST(BuilderTablesTest, EveryLevelAndLayoutReadsAsBuilt) {
    for (const tavrel_test::ShapedTable& table : tavrel_test::shapedSampleTables()) {
        SCOPED_TRACE(table.name);
        checkTable(table.spec);
    }
}

TEST(BuilderTablesTest, LargeBlocksAndManyBlocks) {
    // The code counts KiB, so 32 means blocks of 32768 bytes.
    for (const int blockSizeCode : {2, 4, 16, 32}) {
        SCOPED_TRACE("block size code " + std::to_string(blockSizeCode));
        checkTable(tavrel_test::sampleTable(12, 1, static_cast<std::uint8_t>(blockSizeCode), 700));
    }
}

}  // namespace
}  // namespace engine_test
