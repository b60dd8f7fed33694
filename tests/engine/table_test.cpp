// Reading valid tables: header facts, fields, the cursor along the chain, maxInteger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/table.h"
#include "sample_table.h"

namespace engine_test {
namespace {

using paradox::FieldType;
using paradox::Table;

// Every Id along the cursor, first() then next() to the end.
std::vector<std::optional<std::int32_t>> idsInOrder(const Table& table, std::size_t field) {
    std::vector<std::optional<std::int32_t>> ids;
    auto cursor = table.cursor();
    // A blank value is kept as nullopt, so the list has one entry per record and positions can be
    // compared.
    for (bool on = cursor.first(); on; on = cursor.next()) {
        ids.push_back(cursor.integer(field));
    }
    EXPECT_FALSE(cursor.onRecord());
    return ids;
}

// Text up to the first zero byte, the padding after a short value; a value that fills its field
// has none and is taken whole.
std::string alpha(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0) {
            break;
        }
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

TEST(TableTest, OpensHeaderAndFieldList) {
    const Table table = sampleTable().open();
    const paradox::TableInfo& info = table.info();
    EXPECT_EQ(info.version, 12);
    EXPECT_EQ(info.fileType, 0);
    EXPECT_TRUE(table.keyed());
    EXPECT_FALSE(table.encrypted());
    EXPECT_EQ(info.headerSize, 2048);
    EXPECT_EQ(info.blockSize, 1024u);
    // 10 bytes of Name, 4 of Id and 17 of Amount; the offsets below are the running sums 0, 10 and
    // 14.
    EXPECT_EQ(info.recordSize, 31);
    EXPECT_EQ(info.keyFieldCount, 1);
    EXPECT_EQ(info.autoIncCounter, 12);
    EXPECT_EQ(info.codePage, 1252);
    EXPECT_EQ(table.path(), "fixture.db");

    const auto& fields = table.fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "Name");
    EXPECT_EQ(fields[0].type, FieldType::Alpha);
    EXPECT_EQ(fields[0].width, 10);
    EXPECT_EQ(fields[0].offset, 0);
    EXPECT_EQ(fields[1].name, "Id");
    EXPECT_EQ(fields[1].type, FieldType::AutoInc);
    EXPECT_EQ(fields[1].offset, 10);
    EXPECT_EQ(fields[2].name, "Amount");
    EXPECT_EQ(fields[2].type, FieldType::Bcd);
    EXPECT_EQ(fields[2].sizeByte, 2);
    EXPECT_EQ(fields[2].width, 17);  // BCD is 17 bytes whatever its decimals
    EXPECT_EQ(fields[2].offset, 14);
    EXPECT_EQ(table.firstAutoIncField(), 1u);
    // A null source has to be refused with its own exception type, not paradox::Error.
    EXPECT_THROW((void)Table::open(std::unique_ptr<paradox::ByteSource>()), std::invalid_argument);
}

TEST(TableTest, CursorFollowsTheChainAndSkipsEmptyAndFreeBlocks) {
    const Table table = sampleTable().open();
    // Chain order, not sorted order. The nullopt is a record whose Id is blank: it keeps its place
    // and counts towards the 5 records below.
    const std::vector<std::optional<std::int32_t>> expected{5, 9, 12, std::nullopt, 7};
    EXPECT_EQ(idsInOrder(table, kId), expected);

    auto cursor = table.cursor();
    std::string names;
    for (bool on = cursor.first(); on; on = cursor.next()) {
        // Each record adds one letter, so a skipped, repeated or misplaced record would show in
        // the string.
        names += alpha(cursor.raw(kName));
    }
    EXPECT_EQ(names, "abcde");
    EXPECT_EQ(table.countRecords(), 5u);
}

TEST(TableTest, LastIsTheLastRecordInChainOrderNotTheHighest) {
    const Table table = sampleTable().open();
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(kId), 7);
    EXPECT_EQ(alpha(cursor.raw(kName)), "e");
    // Stepping past the end also takes the cursor off its record, so it no longer stands on Id 7.
    EXPECT_FALSE(cursor.next());
    EXPECT_FALSE(cursor.onRecord());
    EXPECT_EQ(table.maxInteger(kId), 12);  // the free block's 99 is not a record
    // A cursor can start over after reaching the end.
    ASSERT_TRUE(cursor.first());
    EXPECT_EQ(cursor.integer(kId), 5);
}

TEST(TableTest, LastSkipsEmptyBlocksAtTheEndOfTheChain) {
    TableImage image = sampleTable();
    // The next link is the first word of a block header, so this alone extends the chain. The
    // putBlock call below then adds block 6 with 0 records, an addDataSize of -31, and last() has
    // to step back over it to block 2.
    image.put16(image.blockOffset(2), 6);  // block 2 -> 6, which is empty
    image.putBlock(6, 0, 2, 0);
    const Table table = image.open();
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(kId), 7);
    EXPECT_FALSE(cursor.next());
    EXPECT_EQ(table.countRecords(), 5u);
}

TEST(TableTest, HeaderHintsDoNotChangeWhatIsRead) {
    // numRecords, blocksInUse, fileBlocks and lastBlock are what the last writer believed; they may
    // be stale. The engine reports numRecords and otherwise reads the chain.
    TableImage image = sampleTable();
    image.put32(0x06, 1000);  // numRecords
    image.put16(0x0A, 1);     // blocksInUse
    // A reader that trusted this would refuse block 5 and lose its two records.
    image.put16(0x0C, 2);     // fileBlocks: fewer than the chain uses
    // Starting last() from this hint would land on the free block's 99 instead of 7.
    image.put16(0x10, 4);     // lastBlock: the free block
    const Table table = image.open();
    EXPECT_EQ(table.info().headerRecordCount, 1000u);
    EXPECT_EQ(table.countRecords(), 5u);
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(kId), 7);
    EXPECT_EQ(table.maxInteger(kId), 12);
}

TEST(TableTest, FileMayEndInsideItsLastBlockWhenTheRecordsAreThere) {
    TableImage image = sampleTable();
    // Block 5 is physically last; cut the file right after its two records.
    image.bytes().resize(image.blockOffset(5) + 6 + 2 * 31);
    const Table table = image.open();
    EXPECT_EQ(table.countRecords(), 5u);
    EXPECT_EQ(table.maxInteger(kId), 12);
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(kId), 7);
}

TEST(TableTest, EmptyTables) {
    // No blocks at all (firstBlock 0), and a chain of empty blocks only.
    TableImage noBlocks(12, 2, 2, {{"Id", 0x16, 4}});
    TableImage emptyBlocks(12, 2, 2, {{"Id", 0x16, 4}});
    // 0x0E is the first-block link. In noBlocks it keeps the constructor's zero, so that file is a
    // header and nothing else.
    emptyBlocks.put16(0x0E, 1);
    emptyBlocks.putBlock(1, 2, 0, 0);
    emptyBlocks.putBlock(2, 0, 1, 0);
    for (const TableImage* image : {&noBlocks, &emptyBlocks}) {
        const Table table = image->open();
        auto cursor = table.cursor();
        EXPECT_FALSE(cursor.first());
        EXPECT_FALSE(cursor.onRecord());
        // Moving on without a current record reports false, while reading a value in that state
        // throws, as checked below.
        EXPECT_FALSE(cursor.next());
        EXPECT_FALSE(cursor.last());
        // No value at all must stay distinct from a highest value of 0.
        EXPECT_EQ(table.maxInteger(0), std::nullopt);
        EXPECT_EQ(table.countRecords(), 0u);
        EXPECT_THROW((void)cursor.integer(0), std::logic_error);
    }
}

TEST(TableTest, MaxIntegerOfShortAndLongFieldsWithNegativesAndBlanks) {
    TableImage image(11, 2, 2, {{"S", 0x03, 2}, {"L", 0x04, 4}, {"Blank", 0x04, 4}});
    image.put16(0x0E, 1);
    // Records are 2 + 4 + 4 = 10 bytes. The third field is never written, so its zero bytes read
    // as blank in all three.
    image.putBlock(1, 0, 0, 3);
    image.putInteger(1, 0, 0, -40);
    // A blank taken for 0 would beat both negatives and make the highest value 0 instead of -3.
    image.putInteger(1, 1, 0, std::nullopt);
    image.putInteger(1, 2, 0, -3);
    // Encodes as 00 00 00 01. One lower would be four zero bytes, which is the encoding of a
    // blank.
    image.putInteger(1, 0, 1, -2147483647);  // the lowest storable Long
    image.putInteger(1, 1, 1, 2147483647);
    image.putInteger(1, 2, 1, 0);
    const Table table = image.open();
    EXPECT_EQ(table.maxInteger(0), -3);
    EXPECT_EQ(table.maxInteger(1), 2147483647);
    EXPECT_EQ(table.maxInteger(2), std::nullopt);  // every value blank
    EXPECT_EQ(table.firstAutoIncField(), std::nullopt);

    const std::vector<std::optional<std::int32_t>> shorts{-40, std::nullopt, -3};
    EXPECT_EQ(idsInOrder(table, 0), shorts);
    const std::vector<std::optional<std::int32_t>> longs{-2147483647, 2147483647, 0};
    EXPECT_EQ(idsInOrder(table, 1), longs);
}

TEST(TableTest, IntegerOfANonIntegerFieldIsAnError) {
    const Table table = sampleTable().open();
    auto cursor = table.cursor();
    // The cursor has to stand on a record, or the call below would fail for lack of one and not
    // for the field's type.
    ASSERT_TRUE(cursor.first());
    // Caught by hand because the code and the exact message are checked, not just the type; the
    // message names the table by the default name given to open().
    try {
        (void)cursor.integer(kName);
        FAIL() << "no error";
    } catch (const paradox::Error& error) {
        EXPECT_EQ(error.code(), paradox::Errc::NotAnIntegerField);
        EXPECT_STREQ(error.what(),
                     "Cannot read table \"fixture.db\": field \"Name\" does not hold integer values");
    }
    EXPECT_THROW((void)table.maxInteger(kAmount), paradox::Error);
    // The sample has fields 0 to 2, so 3 is the first index out of range. It must be reported as
    // such, not as a wrong field type.
    EXPECT_THROW((void)cursor.integer(3), std::out_of_range);
    EXPECT_THROW((void)cursor.raw(3), std::out_of_range);
}

// Every table level, with the header and block sizes that occur: each opens, lists its fields and
// walks a two-block chain the same way.
TEST(TableTest, EveryVersionHeaderSizeAndBlockSize) {
    struct Case {
        std::uint8_t version;
        std::uint8_t blockKiB;
        std::uint16_t headerSize;  // 0: exact length, as 3.0 writes it
    };
    const Case cases[] = {
        {3, 1, 0},     {3, 2, 0},     {4, 2, 2048},  {5, 2, 2048},   {9, 1, 2048},  {9, 4, 2048},
        {10, 2, 2048}, {11, 3, 2048}, {12, 2, 2048}, {12, 16, 2048}, {12, 8, 4096}, {12, 32, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + ", block " + std::to_string(c.blockKiB) +
                     " KiB, header " + std::to_string(c.headerSize));
        // Records are 3 + 4 + 2 = 9 bytes. Key is left blank throughout, as the checks below use
        // the other two fields.
        TableImage image(c.version, 0, c.blockKiB,
                         {{"Key", 0x01, 3}, {"Number", 0x04, 4}, {"Small", 0x03, 2}}, c.headerSize);
        image.put16(0x0E, 1);
        image.putBlock(1, 2, 0, 2);
        image.putInteger(1, 0, 1, 100);
        // The highest Number sits in the first block and the chain ends with 200, so maxInteger
        // and last() cannot pass by giving each other's answer.
        image.putInteger(1, 1, 1, 300);
        image.putBlock(2, 0, 1, 1);
        image.putInteger(2, 0, 1, 200);
        // The one Small value written. The other two records leave it blank, and counting those as
        // 0 would hide -7.
        image.putInteger(2, 0, 2, -7);
        const Table table = image.open();
        EXPECT_EQ(table.info().version, c.version);
        // Compared with the image, not with the case, whose 0 stands for the computed length: for
        // version 3 that is 189 bytes before the names plus 17 for them, 206.
        EXPECT_EQ(table.info().headerSize, image.headerSize());
        EXPECT_EQ(table.info().blockSize, c.blockKiB * 1024u);
        ASSERT_EQ(table.fields().size(), 3u);
        EXPECT_EQ(table.fields()[2].name, "Small");
        // The image writes a code page from version 5 on; for older tables the engine is expected
        // to report 0.
        EXPECT_EQ(table.info().codePage, c.version >= 5 ? 1252 : 0);
        EXPECT_EQ(table.countRecords(), 3u);
        EXPECT_EQ(table.maxInteger(1), 300);
        EXPECT_EQ(table.maxInteger(2), -7);
        auto cursor = table.cursor();
        ASSERT_TRUE(cursor.last());
        EXPECT_EQ(cursor.integer(1), 200);
    }
}

TEST(TableTest, DateAndTimeReadAsIntegers) {
    TableImage image(11, 2, 2, {{"D", 0x02, 4}, {"T", 0x14, 4}});
    image.put16(0x0E, 1);
    image.putBlock(1, 0, 0, 1);
    // Days, counted with 1 January of year 1 as day 1.
    image.putInteger(1, 0, 0, 730006);    // 1999-09-09
    // Milliseconds since midnight: (10 * 3600 + 30 * 60) * 1000.
    image.putInteger(1, 0, 1, 37800000);  // 10:30:00
    const Table table = image.open();
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.first());
    EXPECT_EQ(cursor.integer(0), 730006);
    EXPECT_EQ(cursor.integer(1), 37800000);
    EXPECT_TRUE(paradox::isIntegerType(FieldType::Date));
    // Number is the counterexample: a numeric type that is still not read through integer().
    EXPECT_FALSE(paradox::isIntegerType(FieldType::Number));
}

}  // namespace
}  // namespace engine_test
