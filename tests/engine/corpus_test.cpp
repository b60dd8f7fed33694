// The engine against real tables: when the corpus folder is there, every table its MANIFEST.md lists
// must read exactly as the manifest says (figures checked there with an independent reader).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "code_page.h"
#include "corpus_manifest.h"
#include "engine/table.h"
#include "secrets.h"
#include "skip_or_fail.h"
#include "test_env.h"

namespace engine_test {
namespace {

using tavrel_test::corpusPath;
using tavrel_test::CorpusTable;

bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Names are compared as UTF-8. The table's code page decodes them; where a table states none (3.x
// tables; code page 0) or states one its names were not written in, any of the code pages met in the
// corpus that gives the manifest's text is accepted.
void expectName(const std::string& stored, std::uint16_t codePage, const std::string& expected) {
    if (isAscii(stored)) {
        EXPECT_EQ(stored, expected);
        return;
    }
    for (const std::uint16_t candidate :
         {codePage, std::uint16_t{1252}, std::uint16_t{437}, std::uint16_t{866}}) {
        if (toUtf8(stored, candidate) == expected) {
            return;
        }
    }
    ADD_FAILURE() << "field name does not decode to \"" << expected << "\"";
}

void checkTable(const paradox::Table& table, const CorpusTable& expected) {
    const paradox::TableInfo& info = table.info();
    EXPECT_EQ(info.version, expected.version);
    EXPECT_EQ(info.fileType, expected.fileType);
    EXPECT_EQ(table.keyed(), expected.fileType == 0);
    EXPECT_EQ(info.blockSize, static_cast<std::uint32_t>(expected.blockKiB) * 1024u);
    EXPECT_EQ(info.headerSize, expected.headerSize);
    EXPECT_EQ(info.recordSize, expected.recordSize);
    EXPECT_EQ(info.keyFieldCount, expected.keyFields);
    EXPECT_EQ(info.autoIncCounter, expected.counter);
    EXPECT_EQ(info.headerRecordCount, static_cast<std::uint32_t>(expected.records));

    const auto& fields = table.fields();
    ASSERT_EQ(fields.size(), expected.fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE("field " + std::to_string(i + 1) + " " + expected.fields[i].name);
        expectName(fields[i].name, info.codePage, expected.fields[i].name);
        EXPECT_EQ(static_cast<int>(fields[i].type), expected.fields[i].type);
        EXPECT_EQ(fields[i].sizeByte, expected.fields[i].size);
        EXPECT_EQ(fields[i].width, fields[i].type == paradox::FieldType::Bcd ? 17 : expected.fields[i].size);
    }

    // Records counted along the chain, both by block headers and by stepping the cursor.
    EXPECT_EQ(table.countRecords(), static_cast<std::uint64_t>(expected.records));
    auto cursor = table.cursor();
    long stepped = 0;
    for (bool on = cursor.first(); on; on = cursor.next()) {
        ++stepped;
    }
    EXPECT_EQ(stepped, expected.records);

    const auto autoInc = table.firstAutoIncField();
    if (!expected.autoInc) {
        EXPECT_EQ(autoInc, std::nullopt);
        return;
    }
    ASSERT_TRUE(autoInc.has_value());
    expectName(fields[*autoInc].name, info.codePage, expected.autoInc->field);
    if (expected.autoInc->last) {
        ASSERT_TRUE(cursor.last());
        EXPECT_EQ(cursor.integer(*autoInc), *expected.autoInc->last);
    } else {
        EXPECT_FALSE(cursor.last());
    }
    EXPECT_EQ(table.maxInteger(*autoInc), expected.autoInc->highest);
}

TEST(CorpusTest, EveryTableReadsAsTheManifestSays) {
    const auto dir = tavrel_test::corpusDir();
    if (!dir) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const std::vector<CorpusTable> tables = tavrel_test::readCorpusManifest(*dir);
    ASSERT_EQ(tables.size(), 84u);
    // The protected tables of the corpus all have the password "123"; they open with it (also when it
    // is not the first one offered) and with nothing else.
    const std::vector<std::string> passwords = {"wrong", "123"};
    int read = 0;
    int readProtected = 0;
    for (const CorpusTable& expected : tables) {
        SCOPED_TRACE(expected.file);
        const std::string path = corpusPath(*dir, expected.file);
        if (expected.encrypted) {
            const std::vector<std::pair<std::vector<std::string>, paradox::Errc>> refusals = {
                {{}, paradox::Errc::PasswordRequired},
                {{"124"}, paradox::Errc::WrongPassword},
                {{"12", "1234", " 123"}, paradox::Errc::WrongPassword},
            };
            for (const auto& [offered, code] : refusals) {
                try {
                    (void)paradox::Table::open(path, tavrel_test::secrets(offered));
                    ADD_FAILURE() << "a protected table opened with " << offered.size() << " wrong passwords";
                } catch (const paradox::Error& error) {
                    EXPECT_EQ(error.code(), code) << error.what();
                }
            }
            try {
                const paradox::Table table = paradox::Table::open(path, tavrel_test::secrets(passwords));
                EXPECT_TRUE(table.encrypted());
                checkTable(table, expected);
                ++readProtected;
            } catch (const paradox::Error& error) {
                ADD_FAILURE() << error.what();
            }
            continue;
        }
        try {
            checkTable(paradox::Table::open(path), expected);
            ++read;
        } catch (const paradox::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }
    EXPECT_EQ(read, 81);
    EXPECT_EQ(readProtected, 3);
}

// The records of the protected tables, unscrambled with their password.
TEST(CorpusTest, ProtectedTablesHoldTheirKnownRows) {
    const auto dir = tavrel_test::corpusDir();
    if (!dir) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const std::vector<std::string> password = {"123"};
    const auto texts = [&](const std::string& file, std::size_t field) {
        const paradox::Table table =
            paradox::Table::open(corpusPath(*dir, file), tavrel_test::secrets(password));
        std::vector<std::string> out;
        auto cursor = table.cursor();
        for (bool on = cursor.first(); on; on = cursor.next()) {
            const auto raw = cursor.raw(field);
            std::string text(raw.begin(), raw.end());
            out.push_back(text.substr(0, text.find('\0')));
        }
        return out;
    };
    EXPECT_EQ(texts("paradoxdriver/encrypt/encrypted.db", 1),
              (std::vector<std::string>{"Value 1", "Value 2", "Value 3", "Last one"}));
    EXPECT_EQ(texts("paradoxdriver/encrypt/encrypted35.db", 1),
              (std::vector<std::string>{"Test 1", "Test2"}));
    const auto memos = texts("paradoxdriver/encrypt/encryptedmemo.db", 0);
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_EQ(memos[0].rfind(" The PARADOX File Structure", 0), 0u) << memos[0];
}

// The case the repair depends on: in a keyed table the last record need not hold the highest value.
TEST(CorpusTest, KeyedTableWhoseLastRecordIsNotTheHighest) {
    const auto dir = tavrel_test::corpusDir();
    if (!dir) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const paradox::Table table = paradox::Table::open(corpusPath(*dir, "pxlib/TypSammlung.DB"));
    const auto field = table.firstAutoIncField();
    ASSERT_EQ(field, 11u);
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(*field), 2);
    EXPECT_EQ(table.maxInteger(*field), 5);
    EXPECT_EQ(table.info().autoIncCounter, 5);
}

}  // namespace
}  // namespace engine_test
