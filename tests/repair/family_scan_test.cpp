// The health check over a table's family: copies of real tables with their real indexes, and crafted
// copies of those files (a record removed beside the old .PX, a root block out of range, a maintained
// secondary index with another record count, a .PX beside an unkeyed table), each read to the finding
// it makes; and the real folders as they are, which make none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus_manifest.h"
#include "file_io.h"
#include "recording_report.h"
#include "repair/folder_scan.h"
#include "skip_or_fail.h"
#include "table_builder.h"
#include "test_env.h"
#include "vcl/data/table.h"

namespace {

using tavrel_test::Bytes;

#define REQUIRE_FAMILY_CORPUS(dir)                                \
    const auto dir = tavrel_test::corpusFamilyDir();              \
    if (!dir) {                                                   \
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusFamilyReason()); \
    }

// The finding codes that the table's family makes.
const std::set<std::string> kFamilyCodes = {"index-out-of-date", "index-damaged", "orphan-index",
                                            "secondary-index-out-of-date"};

// A health check that trusts its first read: the copies are written just before and nothing writes
// them meanwhile.
std::vector<repair::TableResult> healthOf(
    const std::string& folder,
    bool recursive = false,
    repair::ScanOptions::Mode mode = repair::ScanOptions::Mode::Health) {
    repair_test::RecordingReport report;
    vcl::TTable table;
    repair::ScanOptions options;
    options.mode = mode;
    options.errors = repair::ScanOptions::Errors::Record;
    options.recursive = recursive;
    options.settle.quiet = std::chrono::nanoseconds(0);
    options.settle.budget = std::chrono::nanoseconds(0);
    options.settle.minReads = 1;
    repair::ScanFolder(tavrel_test::nativePath(folder), report, table, options);
    return report.results;
}

// The family findings of a row.
std::vector<repair::Finding> familyFindings(const repair::TableResult& row) {
    std::vector<repair::Finding> found;
    for (const repair::Finding& finding : row.findings) {
        if (kFamilyCodes.contains(finding.code)) {
            found.push_back(finding);
        }
    }
    return found;
}

// The one family finding of the folder's only table, which must be a WARNING with a finding `code`
// (an empty finding where it is not).
repair::Finding onlyFamilyFinding(const std::string& folder, const std::string& code) {
    const auto rows = healthOf(folder);
    if (rows.size() != 1) {
        ADD_FAILURE() << rows.size() << " rows, not 1";
        return {};
    }
    EXPECT_EQ(rows[0].outcome, repair::Outcome::Warning);
    const auto found = familyFindings(rows[0]);
    if (found.size() != 1 || found[0].code != code) {
        ADD_FAILURE() << found.size() << " family findings, not one " << code;
        return {};
    }
    return found[0];
}

// Copies of the real files of ksmproj/BANK/DATA into a scratch folder, under the names given.
class BankCopy {
  public:
    explicit BankCopy(std::string corpus) : corpus_(std::move(corpus)) {}
    Bytes read(const std::string& file) const {
        return tavrel_test::readFile(tavrel_test::corpusPath(corpus_, "ksmproj/BANK/DATA/" + file));
    }
    void put(const std::string& name, const Bytes& bytes) const {
        tavrel_test::writeFile(dir_.file(name), bytes);
    }
    void copy(const std::string& file, const std::string& as = {}) const {
        put(as.empty() ? file : as, read(file));
    }
    std::string folder() const { return dir_.path().string(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    std::string corpus_;
    tavrel_test::TempDir dir_;
};

// Removes the last record of the chain's last block and counts it out of the header, as the engine's
// delete does.
void removeLastRecord(Bytes& table) {
    const std::uint16_t last = tavrel_test::getU16(table, tavrel_test::header::LastBlock);
    const std::size_t head = tavrel_test::blockOffset(table, last);
    const std::uint16_t recordSize = tavrel_test::getU16(table, 0);
    tavrel_test::putI16(table, head + 4,
                        static_cast<std::int16_t>(
                            static_cast<std::int16_t>(tavrel_test::getU16(table, head + 4)) - recordSize));
    tavrel_test::putU32(table, tavrel_test::header::NumRecords,
                        tavrel_test::getU32(table, tavrel_test::header::NumRecords) - 1);
}

TEST(FamilyScan, TheRealTablesWithTheirIndexesMakeNoFamilyFinding) {
    REQUIRE_FAMILY_CORPUS(dir);
    const BankCopy bank(*dir);
    for (const char* file : {"KartA.DB", "KartA.PX", "KartA.XG0", "KartA.YG0", "Kart.db", "Kart.PX",
                             "Kart.XG0", "Kart.YG0", "pay.DB", "pay.PX", "pay.XG0", "pay.YG0", "Conf.DB"}) {
        bank.copy(file);
    }
    const auto rows = healthOf(bank.folder());
    ASSERT_EQ(rows.size(), 4u);
    for (const repair::TableResult& row : rows) {
        EXPECT_EQ(row.outcome, repair::Outcome::Ok) << row.path << ": " << repair::StatusColumn(row);
        EXPECT_TRUE(row.findings.empty()) << row.path << ": " << row.findings.front().code;
    }
}

TEST(FamilyScan, ARecordRemovedBesideTheOldIndexIsAnIndexOutOfDate) {
    REQUIRE_FAMILY_CORPUS(dir);
    const BankCopy bank(*dir);
    Bytes data = bank.read("KartA.DB");  // 120 records in 2 blocks, its index accounts for both
    removeLastRecord(data);
    bank.put("KartA.DB", data);
    bank.copy("KartA.PX", "karta.px");  // the companion in another case
    const repair::Finding found = onlyFamilyFinding(bank.folder(), "index-out-of-date");
    const std::vector<repair::Figure> figures = {{"indexRecords", std::int64_t{120}},
                                                 {"tableRecords", std::int64_t{119}},
                                                 {"indexBlocks", std::int64_t{2}},
                                                 {"tableBlocks", std::int64_t{2}}};
    EXPECT_EQ(found.figures, figures);
    EXPECT_NE(found.text.find("index out of date"), std::string::npos) << found.text;
    EXPECT_NE(found.text.find("rebuild"), std::string::npos) << found.text;
}

TEST(FamilyScan, AnIndexThatCannotBeTheTablesIsDamagedWithItsReason) {
    REQUIRE_FAMILY_CORPUS(dir);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> craft;
        const char* reason;
    };
    const Case cases[] = {
        {"a root block out of range", [](Bytes& px) { tavrel_test::putU16(px, 0x1E, 9); },
         "the root block is 9, but the index holds 3 blocks"},
        {"cut short inside its header", [](Bytes& px) { px.resize(0x30); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BankCopy bank(*dir);
        bank.copy("pay.DB");
        Bytes px = bank.read("pay.PX");  // 2 levels over the 301 data blocks
        c.craft(px);
        bank.put("pay.PX", px);
        const repair::Finding found = onlyFamilyFinding(bank.folder(), "index-damaged");
        ASSERT_EQ(found.figures.size(), 1u);
        EXPECT_EQ(found.figures[0].name, "reason");
        const std::string reason = std::get<std::string>(found.figures[0].value);
        EXPECT_NE(reason, "");
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_NE(found.text.find(reason), std::string::npos) << found.text;
    }
}

TEST(FamilyScan, AnIndexBesideAnUnkeyedTableIsAnOrphanWithItsRecords) {
    REQUIRE_FAMILY_CORPUS(dir);
    const BankCopy bank(*dir);
    bank.copy("Conf.DB");
    bank.copy("Valut.PX", "CONF.px");  // 8232 records in its level-1 entries
    const repair::Finding found = onlyFamilyFinding(bank.folder(), "orphan-index");
    const std::vector<repair::Figure> figures = {{"indexRecords", std::int64_t{8232}}};
    EXPECT_EQ(found.figures, figures);
}

TEST(FamilyScan, OnlyAMaintainedSecondaryIndexWithAnotherRecordCountIsOutOfDate) {
    REQUIRE_FAMILY_CORPUS(dir);
    struct Case {
        std::uint8_t fileType;
        std::uint32_t records;
        bool reported;
    };
    // Kart: 585 records; its Kart.XG0 is of file type 8 (kept current) and counts them.
    const Case cases[] = {{8, 584, true}, {5, 586, true}, {8, 585, false}, {6, 584, false}, {3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.fileType) + ", " + std::to_string(c.records) + " records");
        const BankCopy bank(*dir);
        bank.copy("Kart.db");
        bank.copy("Kart.PX");
        Bytes xg = bank.read("Kart.XG0");
        tavrel_test::putU8(xg, 4, c.fileType);
        tavrel_test::putU32(xg, 6, c.records);
        bank.put("kart.xg0", xg);
        bank.copy("Kart.YG0");
        const auto rows = healthOf(bank.folder());
        ASSERT_EQ(rows.size(), 1u);
        const auto found = familyFindings(rows[0]);
        if (!c.reported) {
            EXPECT_TRUE(found.empty()) << found.front().code;
            EXPECT_EQ(rows[0].outcome, repair::Outcome::Ok);
            continue;
        }
        EXPECT_EQ(rows[0].outcome, repair::Outcome::Warning);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].code, "secondary-index-out-of-date");
        const std::vector<repair::Figure> figures = {{"index", std::string("kart.xg0")},
                                                     {"indexRecords", std::int64_t{c.records}},
                                                     {"tableRecords", std::int64_t{585}}};
        EXPECT_EQ(found[0].figures, figures);
    }
}

TEST(FamilyScan, AnIndexCountsOnlyAsAReadableFile) {
    REQUIRE_FAMILY_CORPUS(dir);
    const BankCopy bank(*dir);
    Bytes data = bank.read("KartA.DB");
    removeLastRecord(data);
    bank.put("KartA.DB", data);
    // A folder of the index's name is no index: the table is without its .PX, and nothing is read.
    std::filesystem::create_directory(bank.file("KartA.PX"));
    std::filesystem::create_directory(bank.file("KartA.XG0"));
    const auto rows = healthOf(bank.folder());
    ASSERT_EQ(rows.size(), 1u);
    std::vector<std::string> codes;
    for (const repair::Finding& finding : rows[0].findings) {
        codes.push_back(finding.code);
    }
    EXPECT_EQ(codes, std::vector<std::string>{"missing-index"});
}

// The real folders as they are: no family finding anywhere (the tables that cannot be read without a
// password fail as they always did).
TEST(FamilyScan, TheRealCorporaAsTheyAreMakeNoFamilyFinding) {
    REQUIRE_FAMILY_CORPUS(family);
    std::vector<std::string> corpora = {*family};
    if (const auto tables = tavrel_test::corpusDir()) {
        corpora.push_back(*tables);
    }
    for (const std::string& corpus : corpora) {
        SCOPED_TRACE(corpus);
        const auto rows = healthOf(corpus, true);
        EXPECT_GT(rows.size(), 20u);
        for (const repair::TableResult& row : rows) {
            const auto found = familyFindings(row);
            EXPECT_TRUE(found.empty())
                << row.path << ": " << found.front().code << ": " << found.front().text;
        }
    }
}

// ---- The folder's lock files

// Copies of real lock files (paths inside the family corpus) into a scratch folder, under the names
// given, beside a table.
class LockFolder {
  public:
    explicit LockFolder(std::string corpus) : corpus_(std::move(corpus)) { WriteSoundTable(); }
    void copy(const std::string& file, const std::string& as) const {
        tavrel_test::writeFile(dir_.file(as), tavrel_test::readFile(tavrel_test::corpusPath(corpus_, file)));
    }
    void put(const std::string& name, const Bytes& bytes) const {
        tavrel_test::writeFile(dir_.file(name), bytes);
    }
    std::string folder() const { return dir_.path().string(); }

  private:
    // A sound table, so that the lock rows are seen to follow the folder's tables.
    void WriteSoundTable() const {
        tavrel_test::TableSpec spec;
        spec.fields = {tavrel_test::autoIncField("Id")};
        spec.records = {{1}, {2}};
        spec.counter = 2;
        tavrel_test::writeTable(dir_.file("orders.db"), spec);
    }
    std::string corpus_;
    tavrel_test::TempDir dir_;
};

std::vector<std::string> pathEnds(const std::vector<repair::TableResult>& rows) {
    std::vector<std::string> names;
    for (const repair::TableResult& row : rows) {
        names.push_back(std::filesystem::path(row.path).filename().string());
    }
    return names;
}

TEST(LockScan, EachLockFileIsARowAfterTheTablesWithWhatItRecords) {
    REQUIRE_FAMILY_CORPUS(dir);
    const LockFolder folder(*dir);
    folder.copy("servicoscontabeis/PDOXUSRS.NET", "PDOXUSRS.NET");
    folder.copy("servicoscontabeis/PARADOX.LCK", "paradox.lck");  // any case
    folder.copy("servicoscontabeis/PDOXUSRS.LCK", "Pdoxusrs.Lck");
    const auto rows = healthOf(folder.folder());
    EXPECT_EQ(pathEnds(rows),
              (std::vector<std::string>{"orders.db", "Pdoxusrs.Lck", "paradox.lck", "PDOXUSRS.NET"}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].kind, repair::RowKind::Table);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, repair::RowKind::Lock);
        EXPECT_EQ(rows[i].outcome, repair::Outcome::Ok) << rows[i].message;
        EXPECT_TRUE(rows[i].findings.empty());
        ASSERT_TRUE(rows[i].lock);
        EXPECT_TRUE(rows[i].lock->layoutKnown);
    }
    const repair::LockFacts& lck = *rows[1].lock;
    EXPECT_EQ(lck.netDir, "Z:\\");
    EXPECT_EQ(lck.stamp, "0a2c5e02");
    EXPECT_EQ(lck.tables,
              (std::vector<std::string>{"PARADOX", "_QSQ1", "_QSQ2", "_QSQ3", "_QSQ4", "_QSQ5", "_QSQ6",
                                        "_QSQ7", "_QSQ8", "VERIFY", "BACKUP", "KEYVIOL"}));
    EXPECT_EQ(rows[1].message.find("net directory Z:\\, stamp 0a2c5e02, tables PARADOX, _QSQ1"), 0u)
        << rows[1].message;
    EXPECT_EQ(rows[3].lock->stamp, "0a2c5e02");
    EXPECT_EQ(rows[3].lock->users, (std::vector<std::string>{"Josilaine", "Josilaine", "KOFIX"}));
    EXPECT_EQ(rows[3].message, "stamp 0a2c5e02, users Josilaine, Josilaine, KOFIX");
}

TEST(LockScan, ANetFileFromAnotherFolderIsAForeignNetOnTheUsersLock) {
    REQUIRE_FAMILY_CORPUS(dir);
    const LockFolder folder(*dir);
    folder.copy("servicoscontabeis/PDOXUSRS.LCK", "PDOXUSRS.LCK");  // stamp 0a2c5e02, net directory Z:
    folder.copy("ksmproj/PDOXUSRS.NET", "PDOXUSRS.NET");            // stamp 4617ef03
    const auto rows = healthOf(folder.folder());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].outcome, repair::Outcome::Warning);
    ASSERT_EQ(rows[1].findings.size(), 1u);
    const repair::Finding& finding = rows[1].findings[0];
    EXPECT_EQ(finding.code, "lock-foreign-net");
    const std::vector<repair::Figure> figures = {{"lockStamp", std::string("0a2c5e02")},
                                                 {"netStamp", std::string("4617ef03")},
                                                 {"netDir", std::string("Z:\\")}};
    EXPECT_EQ(finding.figures, figures);
    for (const char* words :
         {"controlled by another .NET file", "close every program", "delete PDOXUSRS.LCK"}) {
        EXPECT_NE(finding.text.find(words), std::string::npos) << words << " in " << finding.text;
    }
    // The net file's own row has no finding: the lock file is the one made under another.
    EXPECT_EQ(rows[2].outcome, repair::Outcome::Ok);

    // The same lock file beside its own net file: no finding.
    const LockFolder own(*dir);
    own.copy("servicoscontabeis/PDOXUSRS.LCK", "PDOXUSRS.LCK");
    own.copy("servicoscontabeis/Dados/PDOXUSRS.NET", "PDOXUSRS.NET");
    for (const repair::TableResult& row : healthOf(own.folder())) {
        EXPECT_TRUE(row.findings.empty()) << row.path;
    }
}

TEST(LockScan, ALockFileOfAnotherShapeIsAnOkRowWhoseLayoutIsUnknown) {
    REQUIRE_FAMILY_CORPUS(dir);
    const LockFolder folder(*dir);
    Bytes lck = tavrel_test::readFile(tavrel_test::corpusPath(*dir, "servicoscontabeis/PDOXUSRS.LCK"));
    lck.resize(300);  // ends before the stamp
    folder.put("PDOXUSRS.LCK", lck);
    folder.put("PDOXUSRS.NET", Bytes(5, 0xFF));
    const auto rows = healthOf(folder.folder());
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].outcome, repair::Outcome::Ok) << rows[i].path;
        ASSERT_TRUE(rows[i].lock);
        EXPECT_FALSE(rows[i].lock->layoutKnown);
        EXPECT_NE(rows[i].message.find("layout unknown"), std::string::npos) << rows[i].message;
    }
}

TEST(LockScan, LooksAtTheLocksReadNoTable) {
    REQUIRE_FAMILY_CORPUS(dir);
    const LockFolder folder(*dir);
    folder.put("junk.db", Bytes(3000, 0x41));  // an error, were it read
    folder.copy("ksmproj/PDOXUSRS.LCK", "PDOXUSRS.LCK");
    const auto rows = healthOf(folder.folder(), false, repair::ScanOptions::Mode::Locks);
    EXPECT_EQ(pathEnds(rows), std::vector<std::string>{"PDOXUSRS.LCK"});

    // Over the tree of the family corpus: every lock file its manifest lists, and nothing else.
    const auto tree = healthOf(*dir, true, repair::ScanOptions::Mode::Locks);
    EXPECT_EQ(tree.size(), 14u);
    for (const repair::TableResult& row : tree) {
        EXPECT_EQ(row.kind, repair::RowKind::Lock) << row.path;
        EXPECT_EQ(row.outcome, repair::Outcome::Ok) << row.path << ": " << row.message;
    }
}

}  // namespace
