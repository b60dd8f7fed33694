// Password-protected tables: which passwords open them, what the refusals say, and how a protected
// file that ends early is read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/crypt.h"
#include "engine/table.h"
#include "table_builder.h"

namespace tavrel_test {
namespace {

// The literal is split because a hex escape takes every hex digit that follows, and 'e' is one:
// "\xDFe" would be a single escape too large for a char. The result is five bytes.
const std::string kGreeting =
    "Gr\xFC\xDF"
    "e";  // "Grüße" in Windows-1252

// Ten records of 4 + 60 bytes and the 6-byte block header make 646 bytes, so everything fits in
// one 1 KiB block. Tests that need the same table unprotected clear the password.
TableSpec protectedSpec(std::uint8_t version) {
    TableSpec spec;
    spec.version = version;
    spec.blockSizeCode = 1;
    spec.fields = {longField("Id"), alphaField("Text", 60)};  // 64-byte records
    // Ids run from 1 to 10, so the record count, the highest Id and the last record's Id are all
    // 10.
    for (int i = 1; i <= 10; ++i) {
        spec.records.push_back({i, "row " + std::to_string(i)});
    }
    spec.password = kGreeting;
    return spec;
}

// Takes the bytes by value, so a caller can open the same built table again and again. The name
// "t.db" is the one the expected messages quote.
paradox::Table openBytes(Bytes bytes, const std::vector<std::string>& passwords) {
    return paradox::Table::open(std::make_unique<paradox::MemoryByteSource>(std::move(bytes), "t.db"),
                                tavrel_test::secrets(passwords));
}

TEST(PasswordTest, OpensOnlyWithAPasswordWhoseChecksumMatches) {
    // refusal and detail are looked at only when an error is caught, so the rows that open leave
    // them empty.
    struct Case {
        const char* what;
        std::vector<std::string> passwords;
        bool opens;
        paradox::Errc refusal;
        std::string detail;
    };
    const std::string kNone = "the table is password-protected";
    const std::string kOneWrong = "the table is password-protected and the password given does not open it";
    // Passwords are compared as bytes, so another letter case or encoding is another password. An
    // empty string counts as a password given: it leads to WrongPassword, while an empty list
    // leads to PasswordRequired.
    const Case cases[] = {
        {"no password", {}, false, paradox::Errc::PasswordRequired, kNone},
        {"the password", {kGreeting}, true, {}, {}},
        {"the password after others", {"123", "", kGreeting}, true, {}, {}},
        {"another letter case",
         {"Gr\xFC\xDF"
          "E"},
         false,
         paradox::Errc::WrongPassword,
         kOneWrong},
        {"the same word in UTF-8",
         {"Gr\xC3\xBC\xC3\x9F"
          "e"},
         false,
         paradox::Errc::WrongPassword,
         kOneWrong},
        {"a longer password", {kGreeting + " "}, false, paradox::Errc::WrongPassword, kOneWrong},
        {"an empty password", {""}, false, paradox::Errc::WrongPassword, kOneWrong},
        {"three wrong ones",
         {"a", "b", "c"},
         false,
         paradox::Errc::WrongPassword,
         "the table is password-protected and none of the 3 passwords given opens it"},
    };
    // Version 4 (Paradox 3.5) keeps its password checksum in another place in the header than 4.0
    // and later, so both kinds are covered.
    for (const std::uint8_t version : std::vector<std::uint8_t>{4, 9, 12}) {
        const Bytes bytes = buildTable(protectedSpec(version));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            try {
                const paradox::Table table = openBytes(bytes, c.passwords);
                EXPECT_TRUE(c.opens) << "opened";
                EXPECT_TRUE(table.encrypted());
                // The count and the maximum come from the block, so they show that it was
                // unscrambled properly and not just that the checksum matched.
                EXPECT_EQ(table.countRecords(), 10u);
                EXPECT_EQ(table.maxInteger(0), 10);
            } catch (const paradox::Error& error) {
                // Also catches an error from the reads after a successful open, which then fails
                // the rows that should open.
                EXPECT_FALSE(c.opens) << error.what();
                EXPECT_EQ(error.code(), c.refusal);
                EXPECT_EQ(std::string(error.what()), "Cannot read table \"t.db\": " + c.detail);
            }
        }
    }
}

TEST(PasswordTest, UnprotectedTablesIgnorePasswords) {
    TableSpec spec = protectedSpec(12);
    spec.password.clear();
    // The password given matches nothing, and that must not be an error for a table that needs
    // none.
    const paradox::Table table = openBytes(buildTable(spec), {"123"});
    EXPECT_FALSE(table.encrypted());
    EXPECT_EQ(table.maxInteger(0), 10);
}

// Scrambling works on whole 256-byte chunks: where a protected file ends inside a chunk, that chunk
// cannot be unscrambled and counts as missing. An unprotected file keeps every byte it has.
TEST(PasswordTest, AFileEndingInsideAChunkLosesThatChunk) {
    // One 1 KiB block whose ten 64-byte records end at byte 646 of the block: inside chunk 2.
    struct Case {
        std::size_t blockBytes;  // bytes of the block left in the file
        bool plainReads;
        bool protectedReads;
        std::string protectedDetail;
    };
    // Chunk 2 covers bytes 512 to 767 of the block. With 700 bytes left a plain table still has
    // all 646 it needs, but a protected one can use only 512, and those end inside the eighth
    // record. With 255 not even chunk 0 is whole, so the block's own header cannot be read.
    const Case cases[] = {
        {1024, true, true, ""},
        {768, true, true, ""},  // chunk 2 whole
        {700, true, false, "the file ends inside the records of block 1"},
        {646, true, false, "the file ends inside the records of block 1"},
        {255, false, false,
         "the file ends inside the first 256 bytes of block 1, which are needed whole to unscramble it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockBytes) + " bytes of the block");
        for (const bool isProtected : {false, true}) {
            TableSpec spec = protectedSpec(11);
            if (!isProtected) {
                spec.password.clear();
            }
            spec.truncateLastBlockTo = c.blockBytes;
            // Outside the try block, because a short last block must not prevent opening. The
            // password is passed for the plain table too, where it is ignored.
            const paradox::Table table = openBytes(buildTable(spec), {kGreeting});
            const bool reads = isProtected ? c.protectedReads : c.plainReads;
            try {
                // This call or the cursor below may throw; in a row that should not read, either
                // one is enough.
                EXPECT_EQ(table.countRecords(), 10u);
                auto cursor = table.cursor();
                ASSERT_TRUE(cursor.last());
                EXPECT_EQ(cursor.integer(0), 10);
                EXPECT_TRUE(reads) << (isProtected ? "protected" : "plain") << " table read";
            } catch (const paradox::Error& error) {
                EXPECT_FALSE(reads) << error.what();
                EXPECT_EQ(error.code(), paradox::Errc::TooShort);
                // The rows give a text for protected tables only; for a plain one the code alone
                // is checked.
                if (isProtected) {
                    EXPECT_EQ(std::string(error.what()), "Cannot read table \"t.db\": " + c.protectedDetail);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tavrel_test
