// The engine against real tables: when the corpus folder is there, every table its MANIFEST.md lists
// must read exactly as the manifest says (figures checked there with an independent reader).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code_page.h"
#include "engine/table.h"
#include "test_env.h"

namespace engine_test {
namespace {

struct ManifestField {
    std::string name;  // UTF-8
    int type = 0;
    int size = 0;
};

struct ManifestTable {
    std::string file;
    int fileType = 0;
    int version = 0;
    int blockKiB = 0;
    int headerSize = 0;
    int recordSize = 0;
    long records = 0;
    int keyFields = 0;
    long counter = 0;
    bool encrypted = false;
    std::string autoInc;  // "-", or "<name>: <last> / <max>" with "-" for no value
    std::vector<ManifestField> fields;
};

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    const auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// "Name:0x16+/4" -> name, type 0x16, size 4. The name may itself hold colons, so split at the last.
ManifestField parseField(const std::string& text) {
    const auto colon = text.rfind(':');
    const auto slash = text.rfind('/');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) {
        throw std::runtime_error("bad field in manifest: " + text);
    }
    ManifestField field;
    field.name = text.substr(0, colon);
    field.type = std::stoi(text.substr(colon + 1, 4), nullptr, 16);
    field.size = std::stoi(text.substr(slash + 1));
    return field;
}

// The rows of the "All tables" section: | # | corpus file | companions | source | path | licence | t |
// ver | blk | hdr | rec | n | nf | pk | counter | enc | auto-inc last / max | fields | notes |
std::vector<ManifestTable> readManifest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<ManifestTable> tables;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## All tables";
            continue;
        }
        if (!inSection || line.size() < 3 || line[0] != '|' ||
            !std::isdigit(static_cast<unsigned char>(line[2]))) {
            continue;
        }
        const std::vector<std::string> cells = split(line, "|");
        if (cells.size() < 20) {
            throw std::runtime_error("short manifest row: " + line);
        }
        ManifestTable table;
        table.file = trim(cells[2]);
        table.fileType = std::stoi(trim(cells[7]));
        table.version = std::stoi(trim(cells[8]));  // "11 (5.x)"
        table.blockKiB = std::stoi(trim(cells[9]));
        table.headerSize = std::stoi(trim(cells[10]));
        table.recordSize = std::stoi(trim(cells[11]));
        table.records = std::stol(trim(cells[12]));
        table.keyFields = std::stoi(trim(cells[14]));
        table.counter = std::stol(trim(cells[15]));
        table.encrypted = trim(cells[16]).rfind("yes", 0) == 0;
        table.autoInc = trim(cells[17]);
        for (const std::string& field : split(trim(cells[18]), "; ")) {
            table.fields.push_back(parseField(field));
        }
        if (std::stoi(trim(cells[13])) != static_cast<int>(table.fields.size())) {
            throw std::runtime_error("field count disagrees with the field list: " + table.file);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::string corpusPath(const std::string& dir, std::string file) {
#ifdef _WIN32
    for (char& c : file) {
        if (c == '/') {
            c = '\\';
        }
    }
    return dir + "\\" + file;
#else
    return dir + "/" + file;
#endif
}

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

void checkTable(const paradox::Table& table, const ManifestTable& expected) {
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
    if (expected.autoInc == "-") {
        EXPECT_EQ(autoInc, std::nullopt);
        return;
    }
    // "<name>: <last> / <max>"
    const auto colon = expected.autoInc.rfind(": ");
    const auto values = split(expected.autoInc.substr(colon + 2), " / ");
    ASSERT_TRUE(autoInc.has_value());
    ASSERT_EQ(values.size(), 2u);
    expectName(fields[*autoInc].name, info.codePage, expected.autoInc.substr(0, colon));
    if (values[0] == "-") {
        EXPECT_FALSE(cursor.last());
    } else {
        ASSERT_TRUE(cursor.last());
        EXPECT_EQ(cursor.integer(*autoInc), std::stol(values[0]));
    }
    const auto highest = table.maxInteger(*autoInc);
    if (values[1] == "-") {
        EXPECT_EQ(highest, std::nullopt);
    } else {
        EXPECT_EQ(highest, std::stol(values[1]));
    }
}

TEST(CorpusTest, EveryTableReadsAsTheManifestSays) {
    const auto dir = tavrel_test::corpusDir();
    if (!dir) {
        GTEST_SKIP() << "the corpus of real tables (TAVREL_CORPUS_DIR) is not there; corpus test skipped";
    }
    const std::vector<ManifestTable> tables = readManifest(corpusPath(*dir, "MANIFEST.md"));
    ASSERT_EQ(tables.size(), 84u);
    // The protected tables of the corpus all have the password "123"; they open with it (also when it
    // is not the first one offered) and with nothing else.
    const std::vector<std::string> passwords = {"wrong", "123"};
    int read = 0;
    int readProtected = 0;
    for (const ManifestTable& expected : tables) {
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
                    (void)paradox::Table::open(path, offered);
                    ADD_FAILURE() << "a protected table opened with " << offered.size() << " wrong passwords";
                } catch (const paradox::Error& error) {
                    EXPECT_EQ(error.code(), code) << error.what();
                }
            }
            try {
                const paradox::Table table = paradox::Table::open(path, passwords);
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
        GTEST_SKIP() << "the corpus of real tables (TAVREL_CORPUS_DIR) is not there; corpus test skipped";
    }
    const std::vector<std::string> password = {"123"};
    const auto texts = [&](const std::string& file, std::size_t field) {
        const paradox::Table table = paradox::Table::open(corpusPath(*dir, file), password);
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
        GTEST_SKIP() << "the corpus of real tables (TAVREL_CORPUS_DIR) is not there; corpus test skipped";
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
