// The pass over one folder, on tables built for each case: which files it looks at, in which order,
// what it compares, what it writes, and where an error ends it.
#include "repair/folder_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>

#include "engine/table.h"
#include "expect_error.h"
#include "file_bytes.h"
#include "file_call_faults.h"
#include "other_process.h"
#include "password_dialog_driver.h"
#include "recording_report.h"
#include "repair/header_counter.h"
#include "system_texts.h"
#include "table_builder.h"
#include "test_env.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/folder_listing.h"
#include "vcl/data/folder_listing_calls.h"
#include "vcl/data/session.h"
#include "vcl/data/table.h"

namespace {

using namespace tavrel_test;
// The statuses as the user reads them, spelled out here and not taken from the pass, so that a slip in
// the program's texts fails these tests.
constexpr const char* kStatusOk = "OK";
constexpr const char* kStatusFixed = "FIXED: Table repaired";
constexpr const char* kStatusError = "ERROR: Unable to repair table";
using repair_test::RecordingReport;
using repair_test::Row;
using tavrel_test::DialogAnswer;
using tavrel_test::PasswordDialogDriver;

// An unkeyed level-7 table with an auto-increment field and the given values in it.
TableSpec autoIncTable(const std::vector<Value>& ids, std::int32_t counter) {
    TableSpec spec;
    spec.fields = {alphaField("Name", 10), autoIncField("Id"), longField("Other")};
    for (const Value& id : ids) {
        spec.records.push_back({"x", id, 1000});
    }
    spec.counter = counter;
    return spec;
}

// A table without an auto-increment field; its Long field holds large values, to show they are not
// taken for a counter's.
TableSpec plainTable(std::uint8_t version, std::int32_t word73) {
    TableSpec spec;
    spec.version = version;
    spec.fields = {alphaField("Name", 10), longField("Number")};
    spec.records = {{"a", 500}, {"b", 900}};
    spec.counter = word73;
    return spec;
}

class FolderScanTest : public testing::Test {
  protected:
    std::string put(const std::string& name, const TableSpec& spec) {
        const std::string path = dir.file(name);
        writeTable(path, spec);
        return path;
    }
    std::vector<Row> scan(const std::string& folder) {
        RecordingReport report;
        repair::ScanFolder(folder, report, table);
        return report.rows;
    }
    std::vector<Row> scan() { return scan(dir.path().string()); }

    TempDir dir;
    vcl::TTable table;
};

struct CounterCase {
    const char* what;
    std::vector<Value> ids;
    std::int32_t counter;
    const char* status;
    std::int32_t counterAfter;
};

TEST_F(FolderScanTest, ComparesTheCounterWithTheHighestValueAndOnlyRaisesIt) {
    const CounterCase cases[] = {
        {"equal", {1, 2, 3}, 3, kStatusOk, 3},
        {"one less", {1, 2, 3}, 2, kStatusFixed, 3},
        {"far behind", {10, 20, 300}, 0, kStatusFixed, 300},
        {"negative", {1, 2, 3}, -1, kStatusFixed, 3},
        {"most negative", {7}, INT_MIN, kStatusFixed, 7},
        {"above: never lowered", {1, 2, 3}, 44, kStatusOk, 44},
        {"highest not last", {1, 9, 4}, 4, kStatusFixed, 9},
        {"blank values", {blank, 5, blank}, 4, kStatusFixed, 5},
        {"negative values, counter above", {-8, -3}, -2, kStatusOk, -2},
        {"negative values, counter below", {-8, -3}, -5, kStatusFixed, -3},
        // No record (or no value) to compare with: the highest value counts as 0.
        {"empty, counter 0", {}, 0, kStatusOk, 0},
        {"empty, counter negative", {}, -5, kStatusFixed, 0},
        {"empty, counter positive", {}, 12, kStatusOk, 12},
        {"all blank, counter negative", {blank, blank}, -1, kStatusFixed, 0},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir folder;
        const std::string path = folder.file("t.db");
        const Bytes before = buildTable(autoIncTable(c.ids, c.counter));
        win_test::writeFile(path, before);
        RecordingReport report;
        repair::ScanFolder(folder.path().string(), report, table);
        EXPECT_EQ(report.rows, (std::vector<Row>{{"t.db", c.status}}));
        // Only the four counter bytes may change, and only when the status says so.
        EXPECT_EQ(win_test::readFile(path), win_test::withCounter(before, c.counterAfter));
        EXPECT_FALSE(table.Active());
    }
}

TEST_F(FolderScanTest, ATableWithoutAutoIncFieldIsOkAndNeverWritten) {
    const std::int32_t words[] = {-5, -1, 0, 1, 3};
    for (const std::uint8_t version : {std::uint8_t{3}, std::uint8_t{4}, std::uint8_t{9}, std::uint8_t{12}}) {
        for (const std::int32_t word : words) {
            SCOPED_TRACE(testing::Message() << "version " << int{version} << ", word at 73: " << word);
            const TempDir folder;
            const std::string path = folder.file("plain.db");
            const Bytes before = buildTable(plainTable(version, word));
            win_test::writeFile(path, before);
            RecordingReport report;
            repair::ScanFolder(folder.path().string(), report, table);
            EXPECT_EQ(report.rows, (std::vector<Row>{{"plain.db", kStatusOk}}));
            EXPECT_EQ(win_test::readFile(path), before);
        }
    }
}

// The key is the Code field, so the records are in Code order and the last one holds 2, not the
// highest value 5. The next insert would get counter + 1: with the counter at 2, 3 or 4 it collides.
TEST_F(FolderScanTest, AKeyedTableIsRepairedToItsHighestValueNotItsLastRecords) {
    for (const std::int32_t counter : {2, 3, 4}) {
        SCOPED_TRACE(counter);
        TableSpec spec;
        spec.keyFields = 1;
        spec.fields = {alphaField("Code", 10), autoIncField("Id")};
        spec.records = {{"a", 3}, {"b", 5}, {"c", 1}, {"d", 2}};
        spec.counter = counter;
        const TempDir folder;
        const std::string path = folder.file("keyed.db");
        const Bytes before = buildTable(spec);
        win_test::writeFile(path, before);
        RecordingReport report;
        repair::ScanFolder(folder.path().string(), report, table);
        EXPECT_EQ(report.rows, (std::vector<Row>{{"keyed.db", kStatusFixed}}));
        EXPECT_EQ(win_test::readFile(path), win_test::withCounter(before, 5));
    }
}

// Each table starts from scratch: nothing of the first table's values reaches the next.
TEST_F(FolderScanTest, TwoTablesInOneFolderShareNothing) {
    const std::string a = put("a.db", autoIncTable({5, 10}, 3));
    const Bytes bBefore = buildTable(plainTable(12, -1));
    win_test::writeFile(dir.file("b.db"), bBefore);
    const Bytes cBefore = buildTable(autoIncTable({}, 0));
    win_test::writeFile(dir.file("c.db"), cBefore);
    EXPECT_EQ(scan(), (std::vector<Row>{{"a.db", kStatusFixed}, {"b.db", kStatusOk}, {"c.db", kStatusOk}}));
    EXPECT_EQ(repair::ReadAutoIncCounter(a), 10);
    EXPECT_EQ(win_test::readFile(dir.file("b.db")), bBefore);
    EXPECT_EQ(win_test::readFile(dir.file("c.db")), cBefore);
}

// The names the pass reports, in the order the file system lists them.
std::vector<std::string> listed(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry{};
    const vcl::UniqueFindHandle find(::FindFirstFileA((folder + "\\*").c_str(), &entry));
    if (find) {
        do {
            names.push_back(entry.cFileName);
        } while (::FindNextFileA(find.get(), &entry));
    }
    return names;
}

TEST_F(FolderScanTest, ListsEveryVisibleDbFileInListingOrderSpelledAsStored) {
    const TableSpec sound = autoIncTable({1}, 1);
    put("b.db", sound);
    put("A.DB", sound);
    put("c.Db", sound);
    put("10.db", sound);
    put("Z_last.db", sound);
    put("hidden.db", sound);
    put("system.db", sound);
    put("both.db", sound);
    put("readonly.db", sound);
    put("other.dbx", sound);
    put("backup.db.bak", sound);
    put("nodot_db", sound);
    std::filesystem::create_directory(dir.path() / "folder.db");
    ::SetFileAttributesA(dir.file("hidden.db").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesA(dir.file("system.db").c_str(), FILE_ATTRIBUTE_SYSTEM);
    ::SetFileAttributesA(dir.file("both.db").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const win_test::ReadOnlyAttribute readOnly(dir.file("readonly.db"));

    std::vector<Row> expected;
    for (const std::string& name : listed(dir.path().string())) {
        if (name == "b.db" || name == "A.DB" || name == "c.Db" || name == "10.db" || name == "Z_last.db" ||
            name == "readonly.db") {
            expected.push_back({name, kStatusOk});
        }
    }
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(scan(), expected);
    // The same with the folder ending in a separator (the pattern then has a doubled one).
    EXPECT_EQ(scan(dir.path().string() + "\\"), expected);
}

TEST_F(FolderScanTest, NoFolderOrNoTableGivesAnEmptyReportAndNoError) {
    EXPECT_EQ(scan(dir.file("no-such-folder")), std::vector<Row>{});
    EXPECT_EQ(scan(), std::vector<Row>{});  // empty folder
    put("t.dbx", autoIncTable({1}, 0));
    put("hidden.db", autoIncTable({1}, 0));
    ::SetFileAttributesA(dir.file("hidden.db").c_str(), FILE_ATTRIBUTE_HIDDEN);
    std::filesystem::create_directory(dir.path() / "sub.db");
    EXPECT_EQ(scan(), std::vector<Row>{});
}

// Runs the pass expecting it to end with `E`; returns the error's text and leaves the rows in `rows`.
template <typename E>
std::string scanUntilError(const std::string& folder, vcl::TTable& table, std::vector<Row>& rows) {
    RecordingReport report;
    std::string message = win_test::messageOf<E>([&] { repair::ScanFolder(folder, report, table); });
    rows = report.rows;
    return message;
}

std::string engineError(const std::string& path) {
    try {
        (void)paradox::Table::open(path);
    } catch (const paradox::Error& error) {
        return error.what();
    }
    return "(the engine opened it)";
}

TEST_F(FolderScanTest, AFileTheEngineCannotReadEndsThePassWithTheEnginesError) {
    const std::string first = put("a.db", autoIncTable({1, 2}, 1));
    const std::string junk = dir.file("b.db");
    const Bytes junkBytes = win_test::patternedHeader(3000, 0);
    win_test::writeFile(junk, junkBytes);
    const std::string last = put("c.db", autoIncTable({1, 2}, 1));
    const Bytes lastBefore = win_test::readFile(last);

    std::vector<Row> rows;
    const std::string message = scanUntilError<vcl::EDBEngineError>(dir.path().string(), table, rows);
    EXPECT_EQ(message, engineError(junk));
    // Rows so far stay, the failing one has no status, the files after it are not looked at.
    EXPECT_EQ(rows, (std::vector<Row>{{"a.db", kStatusFixed}, {"b.db", ""}}));
    EXPECT_EQ(repair::ReadAutoIncCounter(first), 2);  // a write that happened stays
    EXPECT_EQ(win_test::readFile(junk), junkBytes);
    EXPECT_EQ(win_test::readFile(last), lastBefore);
}

// A listing that fails after its first entries (a share that went away): the rest of the folder was not
// seen, so it is an error, never a shorter folder.
BOOL WINAPI listingBreaksOff(HANDLE, LPWIN32_FIND_DATAW) {
    ::SetLastError(ERROR_NETNAME_DELETED);
    return FALSE;
}

TEST_F(FolderScanTest, AListingThatFailsMidwayIsAnError) {
    put("a.db", autoIncTable({1}, 1));
    put("b.db", autoIncTable({1}, 1));
    const std::string folder = dir.path().string();
    const std::string listError =
        "Cannot list folder \"" + folder + "\": " + win_test::systemText(ERROR_NETNAME_DELETED);
    const vcl::ScopedFolderListingCalls breaking({&::FindFirstFileW, &listingBreaksOff});

    // The window: the pass ends with the error after the first table's row.
    std::vector<Row> rows;
    EXPECT_EQ(scanUntilError<vcl::EFolderListError>(folder, table, rows), listError);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, kStatusOk);

    // The console program: the folder's error row after the row it saw.
    RecordingReport report;
    repair::ScanOptions recording;
    recording.errors = repair::ScanOptions::Errors::Record;
    repair::ScanFolder(folder, report, table, recording);
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[1], (Row{folder, "ERROR: " + listError + "."}));
    EXPECT_EQ(report.results[1].kind, repair::RowKind::Folder);
}

// The listing of a folder's subfolders breaks off after it showed the subfolder "sub": "sub" is passed
// whole, and the folder's error row comes after its rows, where the break was met. The pass reads that
// listing to its end before it enters a subfolder (no listing stays open per level of a deep tree);
// the rows keep the order of a pass that entered each subfolder as soon as it was listed.
HANDLE subShownBy = nullptr;  // the listing that has just shown "sub"
BOOL WINAPI breaksOffAfterSub(HANDLE listing, LPWIN32_FIND_DATAW found) {
    if (listing == subShownBy) {
        subShownBy = nullptr;
        ::SetLastError(ERROR_NETNAME_DELETED);
        return FALSE;
    }
    const BOOL more = ::FindNextFileW(listing, found);
    if (more && std::wstring(found->cFileName) == L"sub") {
        subShownBy = listing;
    }
    return more;
}

TEST_F(FolderScanTest, ASubfolderListingThatBreaksOffKeepsTheRowsInOrder) {
    put("top.db", autoIncTable({1}, 1));
    std::filesystem::create_directory(dir.path() / "sub");
    put("sub\\inner.db", autoIncTable({1}, 1));
    const std::string folder = dir.path().string();
    const vcl::ScopedFolderListingCalls breaking({&::FindFirstFileW, &breaksOffAfterSub});

    RecordingReport report;
    repair::ScanOptions options;
    options.errors = repair::ScanOptions::Errors::Record;
    options.recursive = true;
    repair::ScanFolder(folder, report, table, options);
    const std::string listError =
        "Cannot list folder \"" + folder + "\": " + win_test::systemText(ERROR_NETNAME_DELETED);
    EXPECT_EQ(report.rows,
              (std::vector<Row>{
                  {"top.db", kStatusOk}, {"inner.db", kStatusOk}, {folder, "ERROR: " + listError + "."}}));
}

// A name the ANSI code page cannot spell is never opened under the look-alike the ANSI calls would
// give ("Łódź.db" as "Lódz.db", which may be another file): the window's pass ends with an error naming it.
TEST_F(FolderScanTest, ANameTheCodePageCannotSpellEndsThePassNamingIt) {
    const std::string built = put("building.db", autoIncTable({1, 2}, 1));
    const std::wstring unspellable = dir.path().wstring() +
                                     L"\\\x0141\x00F3"
                                     L"d\x017A.db";
    ASSERT_TRUE(::MoveFileW(std::filesystem::path(built).wstring().c_str(), unspellable.c_str()) != 0);

    std::vector<Row> rows;
    const std::string message = scanUntilError<vcl::Exception>(dir.path().string(), table, rows);
    const std::string shown = dir.path().string() +
                              "\\?\xF3"
                              "d?.db";
    EXPECT_EQ(message,
              "Cannot open table \"" + shown +
                  "\": its name has characters that this system's ANSI code page cannot spell; rename it.");
    // The row as the pass started it, in UTF-8 (the window shows it in ANSI, '?' for what it lacks).
    EXPECT_EQ(rows, (std::vector<Row>{{"\xC5\x81\xC3\xB3"
                                       "d\xC5\xBA.db",
                                       ""}}));
}

// A table whose header opens but whose records are damaged: the error comes while the table component
// has the file open. The pass lets go of it before the error leaves, so that the user can move the
// damaged file away (or restore a backup over it) while the window still shows the error.
TEST_F(FolderScanTest, AnErrorInsideATableLetsGoOfTheFile) {
    Bytes damaged = buildTable(autoIncTable({1, 2}, 1));
    setBlockHeader(damaged, 1, 0, 0, 18 * 199);  // block 1 claims 200 records of 18 bytes
    const std::string path = dir.file("a.db");
    win_test::writeFile(path, damaged);

    std::vector<Row> rows;
    const std::string message = scanUntilError<vcl::EDBEngineError>(dir.path().string(), table, rows);
    EXPECT_NE(message.find("block 1 claims"), std::string::npos) << message;
    EXPECT_EQ(rows, (std::vector<Row>{{"a.db", ""}}));
    EXPECT_FALSE(table.Active());
    EXPECT_TRUE(::MoveFileA(path.c_str(), dir.file("a.bad").c_str())) << "error " << ::GetLastError();
}

// Password-protected tables: the first needs the password dialog (a wrong password brings it back),
// the second with the same password opens without it; the repair writes the 4 counter bytes and
// nothing else, its header being plain.
TEST_F(FolderScanTest, PasswordProtectedTablesAreRepairedOnceTheDialogHasThePassword) {
    const std::string password =
        "Gr\xFC\xDF"
        "e";
    vcl::Session().RemoveAllPasswords();
    TableSpec lagging = autoIncTable({1, 2, 3}, 1);
    lagging.password = password;
    TableSpec sound = autoIncTable({1, 2}, 2);
    sound.password = password;
    const std::string first = put("a.db", lagging);
    const std::string second = put("b.db", sound);
    const Bytes firstBefore = win_test::readFile(first);
    const Bytes secondBefore = win_test::readFile(second);

    PasswordDialogDriver driver({DialogAnswer::Ok("wrong"), DialogAnswer::Ok(password)});
    EXPECT_EQ(scan(), (std::vector<Row>{{"a.db", kStatusFixed}, {"b.db", kStatusOk}}));
    EXPECT_EQ(driver.Seen().size(), 2u) << "the wrong password, then the right one; none for b.db";
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_TRUE(win_test::readFile(first) == win_test::withCounter(firstBefore, 3))
        << "only the counter changed";
    EXPECT_TRUE(win_test::readFile(second) == secondBefore);
    vcl::Session().RemoveAllPasswords();
}

// Cancel in the password dialog ends the pass with the engine's error, like any error.
TEST_F(FolderScanTest, CancellingThePasswordDialogEndsThePassWithTheEnginesError) {
    vcl::Session().RemoveAllPasswords();
    const std::string first = put("a.db", autoIncTable({1, 2}, 1));
    TableSpec lagging = autoIncTable({1, 2, 3}, 1);
    lagging.password = "secret";
    const std::string locked = put("b.db", lagging);
    const std::string last = put("c.db", autoIncTable({1, 2}, 1));
    const Bytes lockedBefore = win_test::readFile(locked);
    const Bytes lastBefore = win_test::readFile(last);

    PasswordDialogDriver driver({DialogAnswer::Cancel()});
    std::vector<Row> rows;
    const std::string message = scanUntilError<vcl::EDBEngineError>(dir.path().string(), table, rows);
    EXPECT_EQ(message, engineError(locked));
    EXPECT_EQ(rows, (std::vector<Row>{{"a.db", kStatusFixed}, {"b.db", ""}}));
    EXPECT_EQ(driver.Seen().size(), 1u);
    EXPECT_TRUE(win_test::readFile(locked) == lockedBefore);
    EXPECT_TRUE(win_test::readFile(last) == lastBefore);
}

TEST_F(FolderScanTest, AFileTooShortForTheCounterEndsThePassWithTheReadError) {
    win_test::writeFile(dir.file("a.db"), win_test::patternedHeader(76, 0));
    std::vector<Row> rows;
    EXPECT_EQ(scanUntilError<vcl::EReadError>(dir.path().string(), table, rows), "Stream read error");
    EXPECT_EQ(rows, (std::vector<Row>{{"a.db", ""}}));
}

TEST_F(FolderScanTest, ATableLeftOpenByAnEarlierPassIsClosedFirst) {
    const std::string leftOpen = put("elsewhere.db", autoIncTable({1}, 1));
    table.SetTableName(leftOpen);
    table.Open();
    const TempDir folder;
    const std::string path = folder.file("t.db");
    writeTable(path, autoIncTable({1, 2, 3}, 0));
    RecordingReport report;
    repair::ScanFolder(folder.path().string(), report, table);
    EXPECT_EQ(report.rows, (std::vector<Row>{{"t.db", kStatusFixed}}));
    EXPECT_EQ(repair::ReadAutoIncCounter(path), 3);
}

// Another program has the table open for its work: the counter and the records can be read, but the
// repair cannot get the file to itself.
TEST_F(FolderScanTest, ATableHeldByAnotherProgramCanBeCheckedButNotRepaired) {
    const std::string sound = put("a.db", autoIncTable({1, 2}, 2));
    const std::string lagging = put("b.db", autoIncTable({1, 2}, 1));
    const Bytes before = win_test::readFile(lagging);
    const win_test::HeldByOtherProcess holdSound(sound, win_test::Sharing::Shared);
    const win_test::HeldByOtherProcess holdLagging(lagging, win_test::Sharing::Shared);
    std::vector<Row> rows;
    EXPECT_EQ(scanUntilError<vcl::EFOpenError>(dir.path().string(), table, rows),
              win_test::openErrorText(lagging, ERROR_SHARING_VIOLATION));
    EXPECT_EQ(rows, (std::vector<Row>{{"a.db", kStatusOk}, {"b.db", ""}}));
    EXPECT_EQ(win_test::readFile(lagging), before);
}

// Another program inserts records while the pass runs: after the pass has read the counter (3) and
// the highest value (10), and closed the table, the other program raises the counter. The pass must
// not put its older, lower value back. The component's AfterClose is the moment between the two.
TEST_F(FolderScanTest, ACounterRaisedMeanwhileByAnotherProgramIsNotLowered) {
    struct RaceCase {
        std::int32_t raisedTo;
        const char* status;
        std::int32_t counterAfter;
    };
    const RaceCase cases[] = {
        {50, kStatusOk, 50},    // now above the highest value: sound, left alone
        {10, kStatusOk, 10},    // now equal: sound
        {7, kStatusFixed, 10},  // still below: raised as planned
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.raisedTo);
        const TempDir folder;
        const std::string path = folder.file("t.db");
        const Bytes before = buildTable(autoIncTable({1, 10, 4}, 3));
        win_test::writeFile(path, before);
        int closes = 0;
        table.AfterClose = [&](vcl::TTable&) {
            if (closes++ == 0) {
                win_test::setCounterInOtherProcess(path, c.raisedTo);
            }
        };
        RecordingReport report;
        repair::ScanFolder(folder.path().string(), report, table);
        table.AfterClose = nullptr;
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(report.rows, (std::vector<Row>{{"t.db", c.status}}));
        EXPECT_EQ(win_test::readFile(path), win_test::withCounter(before, c.counterAfter));
    }
}

// The system lets the file be opened for the write, but the move to the counter or the write of its
// 4 bytes falls short: that table's row says so, no byte outside the counter changed, and the pass
// goes on. The stream's moves per table: 1 for the read, 2 and 3 in the write (before and after its
// re-read).
TEST_F(FolderScanTest, AMoveOrWriteThatFallsShortIsReportedAndThePassGoesOn) {
    using Write = win_test::FileCallFaults::Write;
    struct FaultCase {
        const char* what;
        int failingMove;
        Write firstWrite;
        int bytesWritten;  // of the new counter 3, in the faulted table
        int moves;         // in the whole pass: the faulted write stops at its failed move
    };
    const FaultCase cases[] = {
        {"the move before the re-read fails", 2, Write::Normal, 0, 5},
        {"the move before the write fails", 3, Write::Normal, 0, 6},
        {"the write fails", 0, Write::Fails, 0, 6},
        {"the write takes 3 of the 4 bytes", 0, Write::Short, 3, 6},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir folder;
        const std::string faulted = folder.file("a.db");
        const std::string next = folder.file("b.db");
        const Bytes faultedBefore = buildTable(autoIncTable({1, 2, 3}, 1));
        const Bytes nextBefore = buildTable(autoIncTable({1, 2}, 1));
        win_test::writeFile(faulted, faultedBefore);
        win_test::writeFile(next, nextBefore);
        ASSERT_EQ(listed(folder.path().string()), (std::vector<std::string>{".", "..", "a.db", "b.db"}));

        RecordingReport report;
        {
            const win_test::FileCallFaults faults(c.failingMove, c.firstWrite);
            repair::ScanFolder(folder.path().string(), report, table);
            EXPECT_EQ(faults.Moves(), c.moves);
        }
        EXPECT_EQ(report.rows, (std::vector<Row>{{"a.db", kStatusError}, {"b.db", kStatusFixed}}));
        Bytes faultedAfter = faultedBefore;
        const Bytes repaired = win_test::withCounter(faultedBefore, 3);
        std::copy_n(repaired.begin() + 73, c.bytesWritten, faultedAfter.begin() + 73);
        EXPECT_TRUE(win_test::readFile(faulted) == faultedAfter);
        EXPECT_TRUE(win_test::readFile(next) == win_test::withCounter(nextBefore, 2));
        EXPECT_FALSE(table.Active());
    }
}

// Run as an ordinary user by the repair_tests_unprivileged ctest entry (see system_texts.h).
TEST(FolderScanReadOnly, AReadOnlyTableThatNeedsARepairEndsThePassWithTheOpenError) {
    const TempDir dir;
    writeTable(dir.file("a.db"), autoIncTable({1}, 1));
    const std::string readOnlyPath = dir.file("b.db");
    writeTable(readOnlyPath, autoIncTable({1, 2}, 1));
    const std::string later = dir.file("c.db");
    writeTable(later, autoIncTable({1, 2}, 1));
    const Bytes before = win_test::readFile(readOnlyPath);
    const Bytes laterBefore = win_test::readFile(later);
    const win_test::ReadOnlyAttribute readOnly(readOnlyPath);
    SKIP_UNLESS_READ_ONLY_ENFORCED(readOnlyPath);

    vcl::TTable table;
    std::vector<Row> rows;
    EXPECT_EQ(scanUntilError<vcl::EFOpenError>(dir.path().string(), table, rows),
              win_test::openErrorText(readOnlyPath, ERROR_ACCESS_DENIED));
    EXPECT_EQ(rows, (std::vector<Row>{{"a.db", kStatusOk}, {"b.db", ""}}));
    EXPECT_EQ(win_test::readFile(readOnlyPath), before);
    EXPECT_EQ(win_test::readFile(later), laterBefore);
}

// A read-only table that is sound is only read, so it is checked like any other.
TEST(FolderScanReadOnly, ASoundReadOnlyTableIsOk) {
    const TempDir dir;
    const std::string path = dir.file("r.db");
    writeTable(path, autoIncTable({1, 2}, 2));
    const win_test::ReadOnlyAttribute readOnly(path);
    vcl::TTable table;
    RecordingReport report;
    repair::ScanFolder(dir.path().string(), report, table);
    EXPECT_EQ(report.rows, (std::vector<Row>{{"r.db", kStatusOk}}));
}

}  // namespace
