// The table builder's encodings against the format's worked examples, and its headers against real
// tables made by Paradox software.
#include "table_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>

#include "skip_or_fail.h"
#include "test_env.h"

namespace tavrel_test {
namespace {

// Integers and dates are stored big-endian with the sign bit flipped, so comparing images byte by
// byte orders them like the values: -40 is 0xFFFFFFD8 and becomes 7F FF FF D8. A double that is
// not negative gets its sign bit set (40 is 40 44 00.., stored C0 44 00..), while a negative one
// has all its bits inverted (-40 is C0 44 00.., stored 3F BB FF..). That leaves the all-zero image
// free, and the blank Timestamp and BCD values below take it.
TEST(BuilderEncoding, MatchesWorkedExamples) {
    struct Case {
        FieldSpec field;
        Value value;
        Bytes image;
    };
    // The Date image is 730006 = 0x0B2396 with the top bit set. Text shorter than its Alpha field
    // is padded with zero bytes, and a BCD field takes 17 bytes even though its size here is 2.
    const std::vector<Case> cases = {
        {longField("L"), 1, {0x80, 0x00, 0x00, 0x01}},
        {autoIncField("A"), 20, {0x80, 0x00, 0x00, 0x14}},
        {longField("L"), 0, {0x80, 0x00, 0x00, 0x00}},
        {longField("L"), -1, {0x7F, 0xFF, 0xFF, 0xFF}},
        {longField("L"), -40, {0x7F, 0xFF, 0xFF, 0xD8}},
        {longField("L"), 2147483647, {0xFF, 0xFF, 0xFF, 0xFF}},
        {longField("L"), -2147483647, {0x00, 0x00, 0x00, 0x01}},
        {shortField("S"), -40, {0x7F, 0xD8}},
        {shortField("S"), 32767, {0xFF, 0xFF}},
        {dateField("D"), 730006, {0x80, 0x0B, 0x23, 0x96}},
        {numberField("N"), 0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {numberField("N"), -40.0, {0x3F, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {currencyField("C"), 40, {0xC0, 0x44, 0, 0, 0, 0, 0, 0}},
        {logicalField("B"), true, {0x81}},
        {logicalField("B"), false, {0x80}},
        {alphaField("A", 4), "ab", {'a', 'b', 0, 0}},
        {timestampField("T"), blank, Bytes(8, 0)},
        {bcdField("X", 2), blank, Bytes(17, 0)},
        {bytesField("Y", 3), Value::raw({1, 0, 2}), {1, 0, 2}},
    };
    for (const Case& c : cases) {
        // Subtracting the start of the vector gives the index of the case, which tells apart cases
        // that share a field name. This works only while c is a reference into cases and not a
        // copy.
        SCOPED_TRACE(c.field.name + " case " + std::to_string(&c - cases.data()));
        EXPECT_EQ(encodeValue(c.field, c.value), c.image);
    }
}

TEST(BuilderEncoding, DayNumbersCountFromYearOne) {
    EXPECT_EQ(dayNumber(1, 1, 1), 1);
    // The year is taken literally, so 100 is not a short form of a later year: 99 years of 365
    // days plus 24 leap days are 36159 days, and the first of January is the next one.
    EXPECT_EQ(dayNumber(100, 1, 1), 36160);
    EXPECT_EQ(dayNumber(1996, 5, 4), 728783);
    EXPECT_EQ(dayNumber(1999, 9, 9), 730006);
    EXPECT_EQ(dayNumber(1970, 1, 1), 719163);
    EXPECT_EQ(dayNumber(2000, 3, 1) - dayNumber(2000, 2, 28), 2);  // 2000 is a leap year
    EXPECT_EQ(dayNumber(1900, 3, 1) - dayNumber(1900, 2, 28), 1);  // 1900 is not
}

TEST(BuilderSpec, RejectsWhatCannotBeWritten) {
    // Returns a new valid spec on every call, so a case can damage its copy without affecting the
    // next one.
    const auto base = [] {
        TableSpec spec;
        spec.fields = {shortField("S"), alphaField("A", 3), longField("L")};
        spec.records = {{1, "abc", 2}};
        return spec;
    };
    // Each entry changes the valid spec in place. The lowest Short and Long are refused because
    // flipping their sign bit gives all zero bytes, which is how a blank is stored; the usable
    // ranges therefore start at -32767 and -2147483647.
    const std::vector<std::pair<std::string, std::function<void(TableSpec&)>>> cases = {
        {"Short out of range", [](TableSpec& s) { s.records[0][0] = 32768; }},
        {"most negative Short (the blank's image)", [](TableSpec& s) { s.records[0][0] = -32768; }},
        {"most negative Long", [](TableSpec& s) { s.records[0][2] = -2147483647LL - 1; }},
        {"text longer than the field", [](TableSpec& s) { s.records[0][1] = "abcd"; }},
        {"text in an integer field", [](TableSpec& s) { s.records[0][0] = "x"; }},
        {"raw value of the wrong width",
         [](TableSpec& s) {
             // Two raw bytes for a Long, which is four bytes wide: raw values skip the encoding
             // but must still fill the field exactly.
             s.records[0][2] = Value::raw({1, 2});
         }},
        {"record with a value missing", [](TableSpec& s) { s.records[0].pop_back(); }},
        {"block counts not adding up",
         [](TableSpec& s) {
             // The counts add up to 2 while the spec holds a single record.
             s.blockRecordCounts = {0, 2};
         }},
        {"chain naming a block twice", [](TableSpec& s) { s.chainOrder = {1}, s.freeBlocks = {1}; }},
        {"chain with a gap", [](TableSpec& s) { s.chainOrder = {2}; }},
        {"header smaller than its contents", [](TableSpec& s) { s.headerSize = 200; }},
        {"block size code 0", [](TableSpec& s) { s.blockSizeCode = 0; }},
        {"block size code 33", [](TableSpec& s) { s.blockSizeCode = 33; }},
        {"version 2", [](TableSpec& s) { s.version = 2; }},
        {"more key fields than fields", [](TableSpec& s) { s.keyFields = 4; }},
        {"record larger than a block", [](TableSpec& s) { s.fields.assign(5, alphaField("A", 255)); }},
    };
    // Checked first, because the exceptions expected below prove something only if the unchanged
    // spec is accepted.
    EXPECT_NO_THROW(buildTable(base()));
    for (const auto& [name, adjust] : cases) {
        TableSpec spec = base();
        adjust(spec);
        EXPECT_THROW(buildTable(spec), std::invalid_argument) << name;
    }
}

// Builds five one-KiB blocks: three in the chain and two on the free list. Record counts follow
// chain order, not file order, so {2, 0, 1} with the chain 3, 1, 4 puts two records in block 3,
// none in block 1 and one in block 4.
TEST(BuilderLayout, FreeListStaleBytesAndTruncation) {
    TableSpec spec;
    spec.fields = {longField("L")};
    spec.blockSizeCode = 1;
    spec.records = {{1}, {2}, {3}};
    spec.blockRecordCounts = {2, 0, 1};
    spec.chainOrder = {3, 1, 4};
    spec.freeBlocks = {5, 2};
    spec.staleRecord = Record{99};
    // Applies to the last block in file order, which is the free block 5. Ten bytes are its 6-byte
    // header and one 4-byte record.
    spec.truncateLastBlockTo = 10;
    const Bytes table = buildTable(spec);
    const std::size_t headerSize = getU16(table, header::HeaderSize);
    // Fatal on a mismatch, since the checks below read at offsets computed from this layout.
    ASSERT_EQ(table.size(), headerSize + 4 * 1024 + 10);
    EXPECT_EQ(getU16(table, header::FileBlocks), 5);
    EXPECT_EQ(getU16(table, header::BlocksInUse), 3);
    EXPECT_EQ(getU16(table, header::FirstBlock), 3);
    EXPECT_EQ(getU16(table, header::LastBlock), 4);
    EXPECT_EQ(getU16(table, header::FirstFreeBlock), 5);
    // Reads the three 16-bit words that open a block: next block, previous block, and the offset
    // of the last record from the first. With 4-byte records the last word is 4 for two records, 0
    // for one and -4 for none, so it has to be read as signed.
    const auto blockHeader = [&](std::uint16_t block) {
        const std::size_t at = blockOffset(table, block);
        return std::vector<int>{getU16(table, at), getU16(table, at + 2),
                                static_cast<std::int16_t>(getU16(table, at + 4))};
    };
    EXPECT_EQ(blockHeader(3), (std::vector<int>{1, 0, 4}));   // two records
    EXPECT_EQ(blockHeader(1), (std::vector<int>{4, 3, -4}));  // empty, in the chain
    EXPECT_EQ(blockHeader(4), (std::vector<int>{0, 1, 0}));   // one record
    EXPECT_EQ(blockHeader(5), (std::vector<int>{2, 0, -4}));  // free, the cut one
    EXPECT_EQ(blockHeader(2), (std::vector<int>{0, 0, -4}));  // free, end of the list
    const Bytes stale = encodeValue(longField("L"), 99);
    // Block 3 has live records in slots 0 and 1. Slot 2 starts 6 + 2 * 4 = 14 bytes into the block
    // and is the first one filled with the stale record.
    const std::size_t thirdSlotOfBlock3 = blockOffset(table, 3) + 6 + 2 * 4;
    EXPECT_TRUE(std::equal(stale.begin(), stale.end(),
                           table.begin() + static_cast<std::ptrdiff_t>(thirdSlotOfBlock3)));
    // The stale record also fills free blocks; in block 5 it takes up exactly the four bytes left
    // after the header.
    EXPECT_EQ(getU32(table, blockOffset(table, 5) + 6), getU32(stale, 0));
}

// Real tables and specs describing them. The comparison skips what the creating engine leaves
// behind from memory or the clock, and bytes whose meaning is unknown and which vary between files.
struct RealTable {
    // Path relative to the corpus directory.
    std::string file;
    // Receives the bytes of the file, so that a spec can copy its counter and records from them
    // instead of spelling them out.
    std::function<TableSpec(const Bytes& real)> spec;
};

// The stored bytes of each live record along the chain of a real table, as raw values.
std::vector<Record> rawRecords(const Bytes& real, const TableSpec& spec, std::vector<std::size_t>& counts) {
    const std::size_t recSize = recordSize(spec);
    std::vector<Record> records;
    // Follows the next-block links from the header's first block until a link of 0, so the records
    // come out in chain order, whatever the order of the blocks in the file.
    for (std::uint16_t block = getU16(real, header::FirstBlock); block != 0;) {
        const std::size_t at = blockOffset(real, block);
        const auto addDataSize = static_cast<std::int16_t>(getU16(real, at + 4));
        // The stored word is the offset of the last record, hence the + 1: with 4-byte records, 8
        // means three records and 0 means one. A negative word marks an empty block and must be
        // caught before the unsigned division.
        const std::size_t count = addDataSize < 0 ? 0 : static_cast<std::size_t>(addDataSize) / recSize + 1;
        // Empty blocks are counted too, as 0, so that the counts line up with the positions in the
        // chain when the table is rebuilt.
        counts.push_back(count);
        for (std::size_t r = 0; r < count; ++r) {
            Record record;
            std::size_t offset = at + 6 + r * recSize;
            for (const FieldSpec& field : spec.fields) {
                const auto begin = real.begin() + static_cast<std::ptrdiff_t>(offset);
                // Copying the stored bytes as they are keeps blanks and unused text bytes intact
                // and leaves the value encodings out of the comparison.
                record.push_back(
                    Value::raw(Bytes(begin, begin + static_cast<std::ptrdiff_t>(fieldWidth(field)))));
                offset += fieldWidth(field);
            }
            records.push_back(std::move(record));
        }
        block = getU16(real, at);
    }
    return records;
}

// The fields must be set before this call, because the record size and the cutting of records into
// values depend on them. It fills blockRecordCounts as well as records, but leaves chainOrder as
// it was.
void fillFromReal(TableSpec& spec, const Bytes& real) {
    spec.counter = getI32(real, header::AutoIncCounter);
    spec.records = rawRecords(real, spec, spec.blockRecordCounts);
}

// Collects single byte offsets into the header, so a caller can add ranges of its own before
// comparing.
std::set<std::size_t> maskedOffsets(const TableSpec& spec) {
    std::set<std::size_t> masked;
    const auto mask = [&](std::size_t from, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            masked.insert(from + i);
        }
    };
    mask(0x12, 2);  // unknown, changes with updates
    mask(0x16, 8);  // runtime pointers
    mask(0x2D, 2);  // change counters
    mask(0x30, 8);  // runtime pointers
    // Below version 5 these offsets stay in the comparison.
    if (spec.version >= 5) {
        mask(0x60, 4);  // update time
        mask(0x70, 2);  // change counter
    }
    // The field array takes two bytes per field, and the pointers follow it: 4 bytes for the table
    // name and 4 for each field. With two fields they start 4 bytes after the start of the array
    // and cover 12 bytes.
    const std::size_t pointers = fieldArrayOffset(spec.version) + 2 * spec.fields.size();
    mask(pointers, 4 + 4 * spec.fields.size());  // table-name and field-name pointers
    return masked;
}

TEST(BuilderLayout, HeadersMatchRealTables) {
    const auto corpus = corpusDir();
    if (!corpus) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const std::vector<RealTable> tables = {
        {"paradoxdriver/fields/long.db",
         [](const Bytes&) {
             // The records are written as values here, not copied from the file, so this table
             // also checks the AutoInc and Long encodings and a blank Long against real bytes.
             TableSpec spec;
             spec.version = 11;
             spec.keyFields = 1;
             spec.fields = {autoIncField("Id"), longField("LONG")};
             spec.records = {{1, 1}, {2, 2}, {3, blank}};
             spec.counter = 3;
             spec.sortOrder = {0x00, "ascii", 850};
             spec.tableName = "long.db";
             return spec;
         }},
        {"pyparadox/test.db",
         [](const Bytes& real) {
             TableSpec spec;
             spec.version = 12;
             spec.keyFields = 1;
             spec.fields = {autoIncField("ID"), longField("Index"), alphaField("Name", 25),
                            longField("Config"), longField("Status")};
             spec.tableName = "AccessZone.DB";
             fillFromReal(spec, real);
             return spec;
         }},
        {"paradoxdriver/fields/date4.db",
         [](const Bytes& real) {
             TableSpec spec;
             spec.version = 9;
             spec.fields = {dateField("DATE")};
             spec.sortOrder = {0x00, "ascii", 850};
             spec.tableName = "DATE4.db";
             fillFromReal(spec, real);
             return spec;
         }},
        {"paradoxdriver/fields/date35.db",
         [](const Bytes& real) {
             TableSpec spec;
             spec.version = 4;
             spec.fields = {dateField("DATE")};
             spec.sortOrder = {0x00, "", 0};
             spec.tableName = "DATE35.db";
             fillFromReal(spec, real);
             return spec;
         }},
        {"paradoxdriver/areas/STATES.DB",
         [](const Bytes& real) {
             TableSpec spec;
             spec.version = 3;
             spec.keyFields = 1;
             spec.blockSizeCode = 1;
             spec.fields = {alphaField("Abv", 2), alphaField("State", 14), alphaField("Zip From", 3),
                            alphaField("Zip To", 3)};
             spec.sortOrder = {0x00, "", 0};
             spec.tableName = "RESTTEMP.DB";
             fillFromReal(spec, real);
             return spec;
         }},
    };
    for (const RealTable& table : tables) {
        SCOPED_TRACE(table.file);
        std::ifstream in(std::filesystem::path(*corpus) / table.file, std::ios::binary);
        const Bytes real{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that cannot be opened reads as empty and stops here, before the spec function
        // looks into its header.
        ASSERT_GT(real.size(), 0x78u);
        const TableSpec spec = table.spec(real);
        Bytes built = buildTable(spec);
        const std::size_t headerSize = getU16(real, header::HeaderSize);
        // Must hold before the loop below, which indexes both tables up to this size.
        ASSERT_EQ(getU16(built, header::HeaderSize), headerSize);
        const std::set<std::size_t> masked = maskedOffsets(spec);
        for (std::size_t i = 0; i < headerSize; ++i) {
            if (masked.count(i) == 0 && built[i] != real[i]) {
                // Not fatal, so one run lists every differing byte. The conversion to int prints
                // the byte as a number and not as a character.
                ADD_FAILURE() << "header byte 0x" << std::hex << i << ": built 0x" << int{built[i]}
                              << ", real 0x" << int{real[i]};
            }
        }
        // Block headers and live records.
        for (std::uint16_t block = getU16(real, header::FirstBlock); block != 0;
             block = getU16(real, blockOffset(real, block))) {
            const std::size_t at = blockOffset(real, block);
            // A number of bytes, not of records: the offset of the last record plus one record
            // size. Three 4-byte records give 8 + 4 = 12, and an empty block gives -4 + 4 = 0,
            // which leaves just its 6-byte header to compare. What lies after the live records is
            // not compared.
            const auto count = static_cast<std::size_t>(static_cast<std::int16_t>(getU16(real, at + 4)) +
                                                        static_cast<int>(recordSize(spec)));
            const auto begin = static_cast<std::ptrdiff_t>(at);
            const auto end = static_cast<std::ptrdiff_t>(at + 6 + count);
            // Both sides use the offset from the real file, so the rebuilt table must also put
            // each block in the same place.
            EXPECT_TRUE(std::equal(real.begin() + begin, real.begin() + end, built.begin() + begin))
                << "block " << block;
        }
    }
}

// A protected real table, rebuilt with its password: the header and the scrambled block must come out
// byte for byte as the file has them (the block's unused bytes were zero before scrambling).
TEST(BuilderLayout, ProtectedTableMatchesTheRealOne) {
    const auto corpus = corpusDir();
    if (!corpus) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    std::ifstream in(std::filesystem::path(*corpus) / "paradoxdriver/encrypt/encrypted.db", std::ios::binary);
    const Bytes real{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A header of 2048 bytes and a single block of 2048, the split used by the comparisons below.
    ASSERT_EQ(real.size(), 4096u);

    TableSpec spec;
    spec.version = 11;
    spec.fields = {autoIncField("Id"), alphaField("Text", 30)};
    spec.records = {{1, "Value 1"}, {2, "Value 2"}, {3, "Value 3"}, {4, "Last one"}};
    spec.counter = 4;
    spec.sortOrder = {0x00, "ascii", 850};
    spec.tableName = "resttemp.DB";
    spec.password = "123";
    const Bytes built = buildTable(spec);
    ASSERT_EQ(built.size(), real.size());

    std::set<std::size_t> masked = maskedOffsets(spec);
    for (std::size_t i = 0x40; i < 0x48; ++i) {
        masked.insert(i);  // cryptInfo runtime pointers
    }
    for (std::size_t i = 0; i < 2048; ++i) {
        if (masked.count(i) == 0 && built[i] != real[i]) {
            ADD_FAILURE() << "header byte 0x" << std::hex << i << ": built 0x" << int{built[i]} << ", real 0x"
                          << int{real[i]};
        }
    }
    // Covers the whole block, unused bytes included, because scrambling changes those too. No
    // offsets are masked here.
    EXPECT_TRUE(std::equal(real.begin() + 2048, real.end(), built.begin() + 2048)) << "block 1";

    // With another password the same table scrambles differently.
    spec.password = "124";
    // Shows that the match above depends on the password and would not come out with just any.
    const Bytes other = buildTable(spec);
    EXPECT_FALSE(std::equal(real.begin() + 2048, real.end(), other.begin() + 2048));
}

}  // namespace
}  // namespace tavrel_test
