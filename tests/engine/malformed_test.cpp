// Damaged and foreign inputs: the standard fixture with one thing broken, each giving its own error
// code and a message that names the file. Nothing may be read outside the data (ASan checks that).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/table.h"
#include "sample_table.h"

namespace engine_test {
namespace {

using paradox::Errc;

// Where the error shows: when the table is opened, or when its chain is walked (cursor moves,
// maxInteger, countRecords: each must report the same error).
enum class Stage { Open, Walk };

// breakIt changes a fresh copy of the sample in place or replaces it whole, and stage says which
// calls must then fail. detail holds only the end of the message, because expectError puts the
// fixed beginning with the file name in front of it. The damage has to be the first thing the
// engine meets at that stage, or another code and text would come out.
struct Case {
    const char* what;
    std::function<void(TableImage&)> breakIt;
    Stage stage;
    Errc code;
    std::string detail;
};

// Cuts bytes off the end and leaves the header as it was, so the header goes on describing blocks
// that are gone. Cutting at blockOffset(5) removes just block 5, the physically last one, although
// the chain runs through it to blocks 3 and 2, which are still there.
void resize(TableImage& image, std::size_t size) {
    image.bytes().resize(size);
}

// The record size agrees with the fields' sum here, so the one complaint left is that the record
// does not fit in its block. A field size is a single byte, at most 255, so four fields would come
// to 1020 bytes and the fifth is needed to pass 1024.
TableImage wideRecords() {
    // Five 255-byte Alpha fields: 1275 bytes, more than a 1 KiB block holds.
    return TableImage(
        12, 2, 1, {{"A", 0x01, 255}, {"B", 0x01, 255}, {"C", 0x01, 255}, {"D", 0x01, 255}, {"E", 0x01, 255}});
}

// Built once, on the first call; the lambdas capture nothing, so one case cannot affect another.
// The record counts follow from addDataSize, the offset of a block's last record: 32 * 31 = 992
// means 992 / 31 + 1 = 33 records, while the 1018 bytes after the 6-byte block header hold 32.
// 32767 is 1057 * 31, hence 1058. An empty block has -31, so -62 is refused although it is a
// multiple of the record size.
const std::vector<Case>& cases() {
    // Offsets in the sample: descriptors at 0x78 (2 bytes per field), names at 403 ("Name", "Id",
    // "Amount"), blocks of 1024 bytes from 2048; block 5 is physically last.
    static const std::vector<Case> all{
        // What the file is at all.
        // Too short for any header: the text says so, whatever the few bytes there are.
        {"empty file", [](TableImage& t) { resize(t, 0); }, Stage::Open, Errc::TooShort,
         "the file is too short to be a Paradox table (0 bytes)"},
        {"one byte", [](TableImage& t) { resize(t, 1); }, Stage::Open, Errc::TooShort,
         "the file is too short to be a Paradox table (1 byte)"},
        {"cut inside the fixed header (0x20)", [](TableImage& t) { resize(t, 0x20); }, Stage::Open,
         Errc::TooShort, "the file is too short to be a Paradox table (32 bytes)"},
        {"cut before the counter's last byte (0x49)", [](TableImage& t) { resize(t, 0x49); }, Stage::Open,
         Errc::TooShort, "the file is too short to be a Paradox table (73 bytes)"},
        {"shorter than the fixed header", [](TableImage& t) { resize(t, 87); }, Stage::Open, Errc::TooShort,
         "the file is too short to be a Paradox table (87 bytes)"},
        {"version 7 file shorter than its data header", [](TableImage& t) { resize(t, 119); }, Stage::Open,
         Errc::TooShort, "the file is too short to be a Paradox table (119 bytes)"},
        {"shorter than its header", [](TableImage& t) { resize(t, 2047); }, Stage::Open, Errc::TooShort,
         "the file is 2047 bytes long, shorter than its header of 2048 bytes"},
        {"a text file",
         [](TableImage& t) {
             // 200 bytes are enough to get past the length checks (119 is still too short), so the
             // content decides. Each byte is 'x', 0x78, including the file type byte at 0x04 that
             // the message quotes.
             const std::string text(200, 'x');
             t.bytes().assign(text.begin(), text.end());
         },
         Stage::Open, Errc::NotATable, "not a Paradox table (file type byte 0x78)"},
        {"file type 9", [](TableImage& t) { t.put8(0x04, 9); }, Stage::Open, Errc::NotATable,
         "not a Paradox table (file type byte 0x09)"},
        {"primary index", [](TableImage& t) { t.put8(0x04, 1); }, Stage::Open, Errc::NotADataFile,
         "a Paradox index file (file type 1), not a table"},
        {"secondary index", [](TableImage& t) { t.put8(0x04, 3); }, Stage::Open, Errc::NotADataFile,
         "a Paradox index file (file type 3), not a table"},
        {"incrementing group index", [](TableImage& t) { t.put8(0x04, 8); }, Stage::Open, Errc::NotADataFile,
         "a Paradox index file (file type 8), not a table"},
        {"version 2", [](TableImage& t) { t.put8(0x39, 2); }, Stage::Open, Errc::UnsupportedVersion,
         "unknown file version 0x02 (Paradox 3.0 to 7 use 0x03 to 0x0C)"},
        {"version 13", [](TableImage& t) { t.put8(0x39, 13); }, Stage::Open, Errc::UnsupportedVersion,
         "unknown file version 0x0D (Paradox 3.0 to 7 use 0x03 to 0x0C)"},
        {"block size code 0", [](TableImage& t) { t.put8(0x05, 0); }, Stage::Open, Errc::BadBlockSize,
         "block size code 0 is outside 1 to 32 (KiB)"},
        {"block size code 33", [](TableImage& t) { t.put8(0x05, 33); }, Stage::Open, Errc::BadBlockSize,
         "block size code 33 is outside 1 to 32 (KiB)"},

        // The header and the field list.
        {"no fields", [](TableImage& t) { t.put16(0x21, 0); }, Stage::Open, Errc::BadHeader,
         "the field count 0 is outside 1 to 255"},
        {"256 fields", [](TableImage& t) { t.put16(0x21, 256); }, Stage::Open, Errc::BadHeader,
         "the field count 256 is outside 1 to 255"},
        {"more key fields than fields", [](TableImage& t) { t.put16(0x23, 4); }, Stage::Open, Errc::BadHeader,
         "the key has 4 fields, but the table has 3"},
        {"header too small for the field list", [](TableImage& t) { t.put16(0x02, 405); }, Stage::Open,
         Errc::BadHeader, "the header size 405 is too small for 3 fields"},
        {"header size 0", [](TableImage& t) { t.put16(0x02, 0); }, Stage::Open, Errc::BadHeader,
         "the header size 0 is too small for 3 fields"},
        {"names run past the header", [](TableImage& t) { t.put16(0x02, 410); }, Stage::Open, Errc::BadHeader,
         "the name of field 2 runs past the end of the header"},
        {"last name without its NUL",
         [](TableImage& t) {
             // A header of 417 bytes ends with byte 416, so all the letters of "Amount" are inside
             // and only the terminator is out; 418 would be enough. In the same way the size 410
             // above stops just before the NUL of "Id", which is why that message names field 2.
             t.put16(0x02, 417);  // "Amount" is bytes 411..416; its NUL is byte 417
         },
         Stage::Open, Errc::BadHeader, "the name of field 3 runs past the end of the header"},
        {"record size below the fields' sum", [](TableImage& t) { t.put16(0x00, 30); }, Stage::Open,
         Errc::BadRecordSize, "the record size is 30 bytes, but the fields take 31"},
        {"record size 0", [](TableImage& t) { t.put16(0x00, 0); }, Stage::Open, Errc::BadRecordSize,
         "the record size is 0 bytes, but the fields take 31"},
        {"record larger than a block", [](TableImage& t) { t = wideRecords(); }, Stage::Open,
         Errc::BadRecordSize, "a record of 1275 bytes does not fit in a block of 1024 bytes"},
        {"unknown field type", [](TableImage& t) { t.put8(0x7A, 0x07); }, Stage::Open, Errc::BadFieldType,
         "field 2 has the unknown type code 0x07"},
        {"field type 0", [](TableImage& t) { t.put8(0x78, 0x00); }, Stage::Open, Errc::BadFieldType,
         "field 1 has the unknown type code 0x00"},
        {"AutoInc of 3 bytes", [](TableImage& t) { t.put8(0x7B, 3); }, Stage::Open, Errc::BadFieldType,
         "field 2 (AutoInc) has size 3, but that type takes 4 bytes"},
        {"BCD with 33 decimals", [](TableImage& t) { t.put8(0x7D, 33); }, Stage::Open, Errc::BadFieldType,
         "field 3 (BCD) has size 33, but a BCD field has at most 32 decimals"},
        {"Alpha of 0 bytes", [](TableImage& t) { t.put8(0x79, 0); }, Stage::Open, Errc::BadFieldType,
         "field 1 (Alpha) has size 0"},
        {"Memo smaller than a BLOb descriptor",
         [](TableImage& t) {
             // A descriptor is the type byte followed by the size byte, so both writes concern
             // field 1. The type alone would leave a Memo of 10 bytes, just large enough for a
             // BLOb descriptor, and the size alone an Alpha of 9. The fields now take 30 bytes,
             // which the record size of 31 still covers, so the record size check does not answer
             // first.
             t.put8(0x78, 0x0C);
             t.put8(0x79, 9);
         },
         Stage::Open, Errc::BadFieldType,
         "field 1 (Memo) has size 9, smaller than the 10 bytes of a BLOb descriptor"},
        // The + type came with Paradox 5 (version 0x0A, where the round trip opens it); before, bytes 73-76
        // are no counter.
        {"AutoInc in a Paradox 4 table", [](TableImage& t) { t.put8(0x39, 9); }, Stage::Open,
         Errc::BadFieldType,
         "field 2 (AutoInc) is in a table of file version 0x09, but that type exists from version 0x0A "
         "(Paradox 5) on"},
        {"AutoInc in a Paradox 3.5 table",
         [](TableImage& t) {
             // Builds a table of this version from scratch, where the Paradox 4 case above only
             // changes the sample's version byte. AutoInc is the only field, so the message has to
             // say field 1.
             t = TableImage(4, 0, 2, {{"Id", 0x16, 4}});
         },
         Stage::Open, Errc::BadFieldType,
         "field 1 (AutoInc) is in a table of file version 0x04, but that type exists from version 0x0A "
         "(Paradox 5) on"},
        {"AutoInc in a Paradox 3.0 table",
         [](TableImage& t) {
             // 0x03 is the lowest version accepted, so the version check lets the table through
             // and the field check has to refuse it. The valid Alpha field in front makes sure
             // that the message counts to the right field.
             t = TableImage(3, 2, 1, {{"Name", 0x01, 10}, {"Id", 0x16, 4}}, 0);
         },
         Stage::Open, Errc::BadFieldType,
         "field 2 (AutoInc) is in a table of file version 0x03, but that type exists from version 0x0A "
         "(Paradox 5) on"},
        {"first block outside the file", [](TableImage& t) { t.put16(0x0E, 6); }, Stage::Open,
         Errc::BadBlockNumber, "the first block is 6, but the file holds only 5 blocks"},

        // Password protection (the header stays readable; the blocks would need decrypting).
        {"password, version 4.0 and later", [](TableImage& t) { t.put32(0x5C, 0x0A25E09A); }, Stage::Open,
         Errc::PasswordRequired, "the table is password-protected"},
        {"password checksum at 0x25 in a version 7 table", [](TableImage& t) { t.put32(0x25, 0x0A25E09A); },
         Stage::Open, Errc::PasswordRequired, "the table is password-protected"},
        {"password, version 3.5",
         [](TableImage& t) {
             // The new image has to be in place before the checksum is written, since the
             // assignment replaces all bytes of the sample. Apart from the checksum this is a
             // plain table with one Alpha field, so nothing else can be the reason for the
             // refusal.
             t = TableImage(4, 2, 2, {{"A", 0x01, 8}});
             t.put32(0x25, 0x0A25E09A);
         },
         Stage::Open, Errc::PasswordRequired, "the table is password-protected"},

        // The chain.
        {"link outside the file", [](TableImage& t) { t.put16(t.blockOffset(5), 6); }, Stage::Walk,
         Errc::BadBlockNumber, "block 5 links to block 6, but the file holds only 5 blocks"},
        {"link to block 65535", [](TableImage& t) { t.put16(t.blockOffset(5), 0xFFFF); }, Stage::Walk,
         Errc::BadBlockNumber, "block 5 links to block 65535, but the file holds only 5 blocks"},
        {"file cut before a chained block", [](TableImage& t) { resize(t, t.blockOffset(5)); }, Stage::Walk,
         Errc::BadBlockNumber, "block 1 links to block 5, but the file holds only 4 blocks"},
        {"loop back to the first block", [](TableImage& t) { t.put16(t.blockOffset(2), 1); }, Stage::Walk,
         Errc::ChainLoop, "the block chain loops: block 2 links back to block 1"},
        {"loop back to a middle block", [](TableImage& t) { t.put16(t.blockOffset(2), 5); }, Stage::Walk,
         Errc::ChainLoop, "the block chain loops: block 2 links back to block 5"},
        {"block linking to itself", [](TableImage& t) { t.put16(t.blockOffset(1), 1); }, Stage::Walk,
         Errc::ChainLoop, "the block chain loops: block 1 links back to block 1"},
        {"wrong previous block", [](TableImage& t) { t.put16(t.blockOffset(3) + 2, 1); }, Stage::Walk,
         Errc::BrokenChain, "block 3 names block 1 before it, but the chain comes to it from block 5"},
        {"first block with a previous block", [](TableImage& t) { t.put16(t.blockOffset(1) + 2, 2); },
         Stage::Walk, Errc::BrokenChain,
         "block 1 names block 2 before it, but the chain comes to it from the header"},

        // Record counts.
        {"one record more than fit", [](TableImage& t) { t.putAddDataSize(1, 32 * 31); }, Stage::Walk,
         Errc::BadBlockRecordCount, "block 1 claims 33 records, but only 32 fit in it"},
        {"largest addDataSize", [](TableImage& t) { t.putAddDataSize(1, 32767); }, Stage::Walk,
         Errc::BadBlockRecordCount, "block 1 claims 1058 records, but only 32 fit in it"},
        {"addDataSize inside a record", [](TableImage& t) { t.putAddDataSize(1, 5); }, Stage::Walk,
         Errc::BadBlockRecordCount,
         "block 1 puts its last record at offset 5, which is no record of 31 bytes"},
        {"addDataSize -1", [](TableImage& t) { t.putAddDataSize(5, -1); }, Stage::Walk,
         Errc::BadBlockRecordCount,
         "block 5 puts its last record at offset -1, which is no record of 31 bytes"},
        {"addDataSize of minus two records", [](TableImage& t) { t.putAddDataSize(3, -62); }, Stage::Walk,
         Errc::BadBlockRecordCount,
         "block 3 puts its last record at offset -62, which is no record of 31 bytes"},
        {"smallest addDataSize", [](TableImage& t) { t.putAddDataSize(2, -32768); }, Stage::Walk,
         Errc::BadBlockRecordCount,
         "block 2 puts its last record at offset -32768, which is no record of 31 bytes"},
        {"file ends inside a block's records",
         [](TableImage& t) { resize(t, t.blockOffset(5) + 6 + 2 * 31 - 1); }, Stage::Walk, Errc::TooShort,
         "the file ends inside the records of block 5"},
        {"file ends inside a block header", [](TableImage& t) { resize(t, t.blockOffset(5) + 5); },
         Stage::Walk, Errc::TooShort, "the file ends inside the header of block 5"},
    };
    // The reference stays valid until the program ends, because the vector is static.
    return all;
}

// Runs one action and expects it to throw a paradox::Error with the case's code, full text and
// path. For the case "one byte" the text is: Cannot read table "fixture.db": the file is too short
// to be a Paradox table (1 byte). An exception of another type is not caught here and ends the
// whole test as a failure.
template <typename Action>
void expectError(const Case& c, const char* action, Action&& act) {
    // Nests inside the caller's trace, so a failure shows both the case and the call that went
    // wrong.
    SCOPED_TRACE(action);
    try {
        act();
        // Reached when the action returns normally. The failure is not fatal, so the remaining
        // actions and cases still run.
        ADD_FAILURE() << "no error";
    } catch (const paradox::Error& error) {
        EXPECT_EQ(error.code(), c.code);
        // The text is compared whole, so rewording a message in the engine means changing the
        // table of cases too.
        EXPECT_EQ(std::string(error.what()), "Cannot read table \"fixture.db\": " + c.detail);
        EXPECT_EQ(error.path(), "fixture.db");
    }
}

TEST(MalformedTest, EachBrokenThingHasItsCodeAndMessage) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // A new image for each case: damage must not add up, or a later case would report an
        // earlier one's error.
        TableImage image = sampleTable();
        c.breakIt(image);
        if (c.stage == Stage::Open) {
            // There is no table to walk when opening fails, so the case ends here.
            expectError(c, "open", [&] { (void)image.open(); });
            continue;
        }
        // Deliberately outside expectError: damage in the chain must not stop the table from
        // opening. If open threw here, the exception would leave the loop and the cases after this
        // one would not run.
        const paradox::Table table = image.open();
        expectError(c, "first/next", [&] {
            auto cursor = table.cursor();
            // The body is empty because moving is all that is tested. The chain runs 1, 5, 3, 2,
            // so an error in block 5 only shows after the two records of block 1, and one in block
            // 2 only after the empty block 3 has been passed.
            for (bool on = cursor.first(); on; on = cursor.next()) {
            }
        });
        // The header names block 2 as the last one, but going straight there would miss a bad link
        // in block 5. Expecting the same error means that last has to follow the chain as well.
        expectError(c, "last", [&] { (void)table.cursor().last(); });
        // The highest Id, 12, is in block 5, yet damage further along in blocks 3 and 2 must be
        // reported too: a maximum from half a chain is no answer.
        expectError(c, "maxInteger", [&] { (void)table.maxInteger(kId); });
        // The header's own count of 5 is intact in these cases, so returning it instead of walking
        // the chain would fail here.
        expectError(c, "countRecords", [&] { (void)table.countRecords(); });
    }
}

// After an error the cursor has no current record and stays at the end; the table stays usable and a
// later walk fails the same way, not worse.
TEST(MalformedTest, ACursorAfterAnError) {
    TableImage image = sampleTable();
    // The first two bytes of a block are its link, and block 2 had 0 there, the end of the chain.
    image.put16(image.blockOffset(2), 1);  // the loop is only met after the last record
    const paradox::Table table = image.open();
    auto cursor = table.cursor();
    int records = 0;
    try {
        for (bool on = cursor.first(); on; on = cursor.next()) {
            ++records;
        }
        // Fatal, unlike ADD_FAILURE, because the checks below make sense only after an error.
        FAIL() << "no error";
    } catch (const paradox::Error& error) {
        EXPECT_EQ(error.code(), Errc::ChainLoop);
    }
    // Two records in block 1, two in block 5, none in block 3 and one in block 2: all were handed
    // out before the bad link was followed.
    EXPECT_EQ(records, 5);
    EXPECT_FALSE(cursor.onRecord());
    // Asking for a value without a current record is a mistake of the caller, and gives
    // std::logic_error.
    EXPECT_THROW((void)cursor.integer(kId), std::logic_error);
    // Returns false and does not throw again, so a loop that goes on after the error comes to an
    // end.
    EXPECT_FALSE(cursor.next());

    // last starts a walk of its own and meets the same loop. It must not leave the cursor on the
    // last good record it passed.
    EXPECT_THROW((void)cursor.last(), paradox::Error);
    EXPECT_FALSE(cursor.onRecord());
    EXPECT_FALSE(cursor.next());
    // Block 1 is sound, so first works again and puts the cursor on record (a, 5).
    ASSERT_TRUE(cursor.first());
    EXPECT_EQ(cursor.integer(kId), 5);
    EXPECT_THROW((void)table.maxInteger(kId), paradox::Error);
    EXPECT_EQ(cursor.integer(kId), 5);  // other walks leave the cursor alone
}

}  // namespace
}  // namespace engine_test
