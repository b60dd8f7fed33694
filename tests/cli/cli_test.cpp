// The console program as scripts run it: its command line, its lines and CSV records, its summary and
// exit status, and a pass that records every failing table and goes on.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "argument_cases.h"
#include "cli/password_file.h"
#include "console_program.h"
#include "corpus_manifest.h"
#include "engine/table.h"
#include "expect_error.h"
#include "file_bytes.h"
#include "json_reader.h"
#include "other_process.h"
#include "repair/header_counter.h"
#include "skip_or_fail.h"
#include "system_texts.h"
#include "table_builder.h"
#include "tavrel_version.h"
#include "test_env.h"
#include "vcl/data/error_text.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/file_stream_calls.h"
#include "vcl/data/handles.h"
#include "vcl/data/session.h"
#include "vcl/data/text_encoding.h"
#include "vcl/data/text_encoding_tables.h"
#include "vcl/data/wide_text.h"

namespace {

using cli_test::runTavrelc;
using cli_test::sortedLines;
using cli_test::undated;
using namespace tavrel_test;

constexpr const char* kUsageFirstLine = "Usage: tavrelc [options] FOLDER...\r\n";

// An unkeyed level-7 table with an auto-increment field holding `ids`.
TableSpec autoIncTable(const std::vector<Value>& ids, std::int32_t counter, std::string password = {}) {
    TableSpec spec;
    spec.fields = {alphaField("Name", 10), autoIncField("Id")};
    for (const Value& id : ids) {
        spec.records.push_back({"x", id});
    }
    spec.counter = counter;
    spec.password = std::move(password);
    return spec;
}

TableSpec plainTable() {
    TableSpec spec;
    spec.version = 4;
    spec.fields = {alphaField("Name", 10), longField("Number")};
    spec.records = {{"a", 500}};
    spec.counter = 12;
    return spec;
}

// The engine's error for `path` as the window's error box shows it.
std::string engineError(const std::string& path, const std::vector<std::string>& passwords = {}) {
    try {
        (void)paradox::Table::open(path, tavrel_test::secrets(passwords));
    } catch (const paradox::Error& error) {
        return vcl::ErrorBoxText(error.what());
    }
    return "(the engine opened it)";
}

// A file of 3000 bytes that is no table.
std::string putJunk(const std::string& path) {
    win_test::writeFile(path, win_test::patternedHeader(3000, 0));
    return path;
}

// Where the program's streams lead, one setting changed from a redirected script's.
cli_test::Streams appendedTo(std::string path) {
    cli_test::Streams streams;
    streams.outTo = std::move(path);
    return streams;
}
cli_test::Streams runIn(std::string folder) {
    cli_test::Streams streams;
    streams.currentFolder = std::move(folder);
    return streams;
}
cli_test::Streams fromConsole(bool errorsToo) {
    cli_test::Streams streams;
    streams.inFromConsole = true;
    streams.errToConsole = errorsToo;
    return streams;
}
cli_test::Streams intoClosedPipe() {
    cli_test::Streams streams;
    streams.outToClosedPipe = true;
    return streams;
}

TEST(ConsoleArguments, EachCaseGivesItsExitStatusAndText) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    const std::string missing = dir.file("missing.txt");
    // Standard output and error as they start: a usage error's usage text follows its message.
    const cli_test::ArgumentCase cases[] = {
        {{"--help"}, 0, kUsageFirstLine, ""},
        {{"-h"}, 0, kUsageFirstLine, ""},
        {{"/?"}, 0, kUsageFirstLine, ""},
        {{folder, "--help"}, 0, kUsageFirstLine, ""},
        {{"--version"}, 0, "tavrelc " TAVREL_VERSION_TEXT "\r\n", ""},
        {{"--version", "--check", folder}, 0, "tavrelc " TAVREL_VERSION_TEXT "\r\n", ""},
        {{}, 64, "", std::string("tavrelc: no folder given\r\n") + kUsageFirstLine},
        {{"--check", "--csv"}, 64, "", std::string("tavrelc: no folder given\r\n") + kUsageFirstLine},
        {{"--health", folder}, 0, "", "0 tables: 0 OK, 0 fixed, 0 need repair, 0 errors, 0 warnings\r\n"},
        {{"--csv", "--json", folder},
         64,
         "",
         std::string("tavrelc: --csv and --json cannot be given together\r\n") + kUsageFirstLine},
        // In a script, "%DATA%" of a variable never set: never the current folder or the drive's root.
        {{"--check", folder, ""},
         64,
         "",
         std::string("tavrelc: folder argument 2 is empty (a variable that was never set?)\r\n") +
             kUsageFirstLine},
        // cmd's "C:\My Data\" --check: the C runtime reads \" as a quote inside one argument.
        {{"C:\\My Data\" --check"},
         64,
         "",
         std::string("tavrelc: folder argument 1 (C:\\My Data\" --check) holds a quote, which no folder name "
                     "can: end a quoted folder without its backslash (\"C:\\Data\") or with two "
                     "(\"C:\\Data\\\\\")\r\n") +
             kUsageFirstLine},
        // A name the ANSI code page cannot spell would name another folder in ANSI ('?' in this file).
        {{"\xC5\x81\xC3\xB3"
          "d\xC5\xBA"},
         64,
         "",
         std::string("tavrelc: folder \"?\xF3"
                     "d?\" has characters that this system's ANSI code page cannot "
                     "spell\r\n") +
             kUsageFirstLine},
        {{"--frobnicate", folder},
         64,
         "",
         std::string("tavrelc: unknown option \"--frobnicate\"\r\n") + kUsageFirstLine},
        {{"-c", folder}, 64, "", std::string("tavrelc: unknown option \"-c\"\r\n") + kUsageFirstLine},
        {{folder, "--password-file"},
         64,
         "",
         std::string("tavrelc: --password-file needs a file name\r\n") + kUsageFirstLine},
        {{"--password-file=", folder},
         64,
         "",
         std::string("tavrelc: --password-file needs a file name\r\n") + kUsageFirstLine},
        {{"--password-file", missing, folder},
         64,
         "",
         "tavrelc: Cannot open file \"" + win_test::fullPath(missing) + "\". " +
             win_test::systemText(ERROR_FILE_NOT_FOUND) + "\r\n" + kUsageFirstLine},
        // An empty folder: nothing to do, and no error.
        {{folder}, 0, "", "0 tables: 0 OK, 0 fixed, 0 need repair, 0 errors\r\n"},
        {{"--no-prompt", folder}, 0, "", "0 tables: 0 OK, 0 fixed, 0 need repair, 0 errors\r\n"},
        {{"--csv", "--check", "--recursive", folder},
         0,
         "path,status,counter,highest,message\r\n",
         "0 tables: 0 OK, 0 fixed, 0 need repair, 0 errors\r\n"},
    };
    cli_test::expectArgumentCases(cases, cli_test::ArgumentTexts::Start);
    // All three ways of asking for help print the same whole text.
    EXPECT_EQ(runTavrelc({"-h"}).out, runTavrelc({"--help"}).out);
    EXPECT_EQ(runTavrelc({"/?"}).out, runTavrelc({"--help"}).out);
}

TEST(ConsoleProgram, RepairsEachLaggingCounterAndPrintsTheFiguresOfEveryRow) {
    const TempDir dir;
    const std::string lagging = dir.file("lagging.db");
    writeTable(lagging, autoIncTable({1, 7, 3}, 2));
    writeTable(dir.file("sound.db"), autoIncTable({5}, 9));
    writeTable(dir.file("plain.db"), plainTable());
    const win_test::Bytes plainBefore = win_test::readFile(dir.file("plain.db"));
    // A trailing separator on the folder does not double the one before each name.
    const std::string folder = dir.path().string();

    const cli_test::Run repair = runTavrelc({folder + "\\"});
    EXPECT_EQ(repair.exitStatus, 0u);
    EXPECT_EQ(sortedLines(repair.out), (std::vector<std::string>{
                                           folder + "\\lagging.db: FIXED: Table repaired (counter 2 -> 7)",
                                           folder + "\\plain.db: OK (no auto-increment field)",
                                           folder + "\\sound.db: OK (counter 9, highest 5)",
                                       }));
    EXPECT_EQ(undated(repair.err), "3 tables: 2 OK, 1 fixed, 0 need repair, 0 errors\r\n");
    EXPECT_EQ(repair::ReadAutoIncCounter(lagging), 7);
    EXPECT_TRUE(win_test::readFile(dir.file("plain.db")) == plainBefore);

    const cli_test::Run again = runTavrelc({"--check", folder});
    EXPECT_EQ(again.exitStatus, 0u);
    EXPECT_EQ(sortedLines(again.out)[0], folder + "\\lagging.db: OK (counter 7, highest 7)");
    EXPECT_EQ(undated(again.err), "3 tables: 3 OK, 0 fixed, 0 need repair, 0 errors\r\n");
}

// --check writes nothing, and needs nothing but shared reads: it works while the application has the
// table open for writing.
TEST(ConsoleProgram, CheckWritesNothingAndWorksWhileTheTableIsOpenElsewhere) {
    const TempDir dir;
    const std::string lagging = dir.file("lagging.db");
    writeTable(lagging, autoIncTable({1, 2, 3}, 1));
    writeTable(dir.file("sound.db"), autoIncTable({1}, 1));
    const win_test::Bytes before = win_test::readFile(lagging);
    const std::string folder = dir.path().string();
    {
        const win_test::HeldByOtherProcess application(lagging, win_test::Sharing::Shared);
        const cli_test::Run check = runTavrelc({folder, "--check"});
        EXPECT_EQ(check.exitStatus, 1u);
        EXPECT_EQ(sortedLines(check.out), (std::vector<std::string>{
                                              folder + "\\lagging.db: NEEDS REPAIR (counter 1, highest 3)",
                                              folder + "\\sound.db: OK (counter 1, highest 1)",
                                          }));
        EXPECT_EQ(undated(check.err), "2 tables: 1 OK, 0 fixed, 1 need repair, 0 errors\r\n");
    }
    EXPECT_TRUE(win_test::readFile(lagging) == before) << "--check changed the table";
}

// Every failing table gets its row with the text the window's error box would show, and the pass goes
// on: to the next table, and to the next folder after one that does not exist.
TEST(ConsoleProgram, EachFailingTableIsARowAndThePassGoesOn) {
    const TempDir dir;
    const TempDir second;
    const std::string first = dir.path().string();
    const std::string fixed = dir.file("fixed.db");
    writeTable(fixed, autoIncTable({1, 2, 3}, 1));
    const std::string junk = putJunk(dir.file("junk.db"));
    const std::string held = dir.file("held.db");
    writeTable(held, autoIncTable({1, 2, 3}, 1));
    const std::string secret = dir.file("secret.db");
    writeTable(secret, autoIncTable({4}, 1, "right"));
    const std::string passwords = dir.file("passwords.txt");
    win_test::writeFile(passwords, {'w', 'r', 'o', 'n', 'g', '\r', '\n'});
    const std::string missing = dir.file("no-such-folder");
    const std::string later = second.file("later.db");
    writeTable(later, autoIncTable({5}, 0));
    const win_test::Bytes secretBefore = win_test::readFile(secret);

    cli_test::Run run;
    {
        const win_test::HeldByOtherProcess other(held, win_test::Sharing::Exclusive);
        run = runTavrelc({"--password-file", passwords, first, missing, second.path().string()});
    }
    EXPECT_EQ(run.exitStatus, 2u);
    std::vector<std::string> expected{
        missing + ": ERROR: Cannot list folder \"" + missing +
            "\": " + win_test::systemText(ERROR_PATH_NOT_FOUND) + ".",
        fixed + ": FIXED: Table repaired (counter 1 -> 3)",
        held + ": ERROR: " + win_test::openErrorText(held, ERROR_SHARING_VIOLATION) + ".",
        junk + ": ERROR: " + engineError(junk),
        secret + ": ERROR: " + engineError(secret, {"wrong"}),
        later + ": FIXED: Table repaired (counter 0 -> 5)",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(run.out), expected);
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
    // The folder's row is counted apart from the tables.
    EXPECT_EQ(undated(run.err),
              "5 tables: 0 OK, 2 fixed, 0 need repair, 3 errors; 1 folder could not be read\r\n")
        << "no password prompt without a console";
    EXPECT_EQ(repair::ReadAutoIncCounter(fixed), 3);
    EXPECT_EQ(repair::ReadAutoIncCounter(later), 5);
    EXPECT_EQ(repair::ReadAutoIncCounter(held), 1);
    EXPECT_TRUE(win_test::readFile(secret) == secretBefore);
}

// Password files, as often as given: one password a line as typed (Windows-1252 bytes), CR LF or LF,
// empty lines skipped; a file saved as UTF-8 (with or without a byte-order mark) works too. Each
// password is tried on every protected table.
TEST(ConsoleProgram, PasswordsFromFilesOpenProtectedTables) {
    const TempDir dir;
    const std::string umlauts =
        "Gr\xFC\xDF"
        "e";
    const std::string first = dir.file("first.db");
    writeTable(first, autoIncTable({1, 2, 3}, 1, umlauts));
    const std::string second = dir.file("second.db");
    writeTable(second, autoIncTable({8}, 8, "with space "));
    const std::string third = dir.file("third.db");
    writeTable(third, autoIncTable({4}, 4,
                                   "Ma\xDF"
                                   "e"));
    const std::string fourth = dir.file("fourth.db");
    writeTable(fourth, autoIncTable({6}, 6, "\xE9t\xE9"));
    auto putFile = [&](const std::string& name, const std::string& content) {
        win_test::writeFile(dir.file(name), win_test::Bytes(content.begin(), content.end()));
        return dir.file(name);
    };
    const std::string typed = putFile("typed.txt", "other\r\n\r\n" + umlauts + "\r\nwith space \n");
    const std::string withMark = putFile("with-mark.txt",
                                         "\xEF\xBB\xBFMa\xC3\x9F"
                                         "e\r\n");
    const std::string withoutMark = putFile("without-mark.txt", "\xC3\xA9t\xC3\xA9\n");
    const win_test::Bytes firstBefore = win_test::readFile(first);

    const cli_test::Run run = runTavrelc({"--password-file", typed, "--password-file=" + withMark,
                                          "--password-file", withoutMark, dir.path().string()});
    EXPECT_EQ(run.exitStatus, 0u) << run.out;
    EXPECT_EQ(sortedLines(run.out), (std::vector<std::string>{
                                        first + ": FIXED: Table repaired (counter 1 -> 3)",
                                        fourth + ": OK (counter 6, highest 6)",
                                        second + ": OK (counter 8, highest 8)",
                                        third + ": OK (counter 4, highest 4)",
                                    }));
    EXPECT_TRUE(win_test::readFile(first) == win_test::withCounter(firstBefore, 3))
        << "only the counter changed";
}

// `text` as a CSV field in quotes, its quotes doubled.
std::string csvQuoted(std::string text) {
    for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 2)) {
        text.insert(at, 1, '"');
    }
    return "\"" + text + "\"";
}

TEST(ConsoleProgram, CsvRecordsAreQuotedWhereTheyNeedItAndKeepTheFiguresOfAFailedWrite) {
    const TempDir dir;
    const std::filesystem::path folderPath = dir.path() / "a,b";
    std::filesystem::create_directory(folderPath);
    const std::string folder = folderPath.string();
    writeTable(folder + "\\lagging.db", autoIncTable({1, 2, 3}, 1));
    const std::string held = folder + "\\held.db";
    writeTable(held, autoIncTable({1, 2, 5}, 2));
    writeTable(folder + "\\plain.db", plainTable());
    const std::string junk = putJunk(folder + "\\junk.db");

    cli_test::Run run;
    {
        // The application has the table open: it can be read, but not held alone for the write.
        const win_test::HeldByOtherProcess application(held, win_test::Sharing::Shared);
        run = runTavrelc({"--csv", folder});
    }
    EXPECT_EQ(run.exitStatus, 2u);
    ASSERT_EQ(run.out.substr(0, 37), "path,status,counter,highest,message\r\n");
    EXPECT_EQ(sortedLines(run.out.substr(37)),
              (std::vector<std::string>{
                  csvQuoted(folder + "\\held.db") + ",ERROR,2,5," +
                      csvQuoted(win_test::openErrorText(held, ERROR_SHARING_VIOLATION) + "."),
                  csvQuoted(junk) + ",ERROR,,," + csvQuoted(engineError(junk)),
                  csvQuoted(folder + "\\lagging.db") + ",FIXED: Table repaired,1,3,",
                  csvQuoted(folder + "\\plain.db") + ",OK,,,no auto-increment field",
              }));
    EXPECT_EQ(repair::ReadAutoIncCounter(held), 2);

    // Appended to a log that already holds data (">>"), the header is not written again.
    const std::string log = dir.file("log.csv");
    win_test::writeFile(log, {'x', '\r', '\n'});
    const cli_test::Run appended = runTavrelc({"--csv", "--check", folder}, appendedTo(log));
    const win_test::Bytes logBytes = win_test::readFile(log);
    const std::string logText(logBytes.begin(), logBytes.end());
    EXPECT_EQ(appended.exitStatus, 2u);
    EXPECT_EQ(logText.find("path,status"), std::string::npos) << logText;
    EXPECT_NE(logText.find(csvQuoted(folder + "\\lagging.db") + ",OK,3,3,"), std::string::npos) << logText;
}

// Makes `link` a junction (a mount-point reparse point) to `target`.
bool makeJunction(const std::string& link, const std::string& target) {
    if (!::CreateDirectoryA(link.c_str(), nullptr)) {
        return false;
    }
    const vcl::UniqueFileHandle dir(::CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                  nullptr));
    if (!dir) {
        return false;
    }
    // REPARSE_DATA_BUFFER for a mount point: the substitute name "\??\<full path>" and the print name,
    // each NUL-terminated, UTF-16.
    const std::wstring substitute = L"\\??\\" + std::filesystem::path(win_test::fullPath(target)).wstring();
    const std::wstring print = std::filesystem::path(win_test::fullPath(target)).wstring();
    std::vector<std::uint8_t> buffer(8 + 8 + (substitute.size() + print.size() + 2) * 2);
    auto put16 = [&](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<std::uint8_t>(value);
        buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    const std::uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    put16(4, buffer.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * 2);
    put16(12, (substitute.size() + 1) * 2);
    put16(14, print.size() * 2);
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * 2);
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * 2, print.c_str(), (print.size() + 1) * 2);
    DWORD returned = 0;
    return ::DeviceIoControl(dir.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                             static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
}

// A folder whose subfolder "one" holds "up", a link back to the folder. Windows makes a junction; Wine
// makes none (it has no FSCTL_SET_REPARSE_POINT) but shows a Unix symbolic link to a folder as a
// reparse point, so under Wine ctest makes the tree beforehand (TAVREL_LINKED_TREE).
std::filesystem::path treeWithALinkBackUp(const TempDir& dir) {
    std::filesystem::create_directory(dir.path() / "one");
    if (makeJunction((dir.path() / "one" / "up").string(), dir.path().string())) {
        return dir.path();
    }
    const DWORD error = ::GetLastError();
    const char* linked = std::getenv("TAVREL_LINKED_TREE");
    if (error == ERROR_NOT_SUPPORTED && linked != nullptr) {
        return nativePath(linked);
    }
    ADD_FAILURE() << "no junction (error " << error << ") and no TAVREL_LINKED_TREE";
    return dir.path();
}

// --recursive: a folder's tables first, then each subfolder as a whole, depth first; hidden and system
// folders are skipped, and a link back up the tree is not followed.
TEST(ConsoleProgram, RecursiveVisitsEverySubfolderOnceDepthFirst) {
    const TempDir dir;
    const std::filesystem::path root = treeWithALinkBackUp(dir);
    ASSERT_NE(::GetFileAttributesA((root / "one" / "up").string().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
              0u);
    for (const char* sub : {"one", "one\\deep", "two", "hidden", "system"}) {
        std::filesystem::create_directory(root / sub);
        writeTable((root / sub / "t.db").string(), autoIncTable({1}, 1));
    }
    writeTable((root / "t.db").string(), autoIncTable({1, 2}, 1));
    ::SetFileAttributesA((root / "hidden").string().c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesA((root / "system").string().c_str(), FILE_ATTRIBUTE_SYSTEM);

    const std::string top = root.string();
    const std::string rootRow = top + "\\t.db: NEEDS REPAIR (counter 1, highest 2)";
    auto row = [&](const std::string& sub) { return top + "\\" + sub + "\\t.db: OK (counter 1, highest 1)"; };
    const cli_test::Run run = runTavrelc({"--check", "--recursive", top});
    EXPECT_EQ(run.exitStatus, 1u);
    const std::string oneFirst =
        rootRow + "\r\n" + row("one") + "\r\n" + row("one\\deep") + "\r\n" + row("two") + "\r\n";
    const std::string twoFirst =
        rootRow + "\r\n" + row("two") + "\r\n" + row("one") + "\r\n" + row("one\\deep") + "\r\n";
    EXPECT_TRUE(run.out == oneFirst || run.out == twoFirst) << run.out;
    EXPECT_EQ(undated(run.err), "4 tables: 3 OK, 0 fixed, 1 need repair, 0 errors\r\n");

    const cli_test::Run flat = runTavrelc({"--check", top});
    EXPECT_EQ(flat.out, rootRow + "\r\n");
}

// A drive letter that leads to a fresh folder. Windows maps one here as "subst" does; Wine finds its
// drives as links in the prefix, so under Wine ctest links one beforehand (TAVREL_TEST_DRIVE:
// "Q:" and, after a '|', the Unix folder it leads to).
class TestDrive {
  public:
    TestDrive() {
        if (const char* given = std::getenv("TAVREL_TEST_DRIVE")) {
            const std::string text = given;
            const std::size_t bar = text.find('|');
            drive_ = text.substr(0, bar);
            root_ = nativePath(text.substr(bar + 1));
            return;
        }
        root_ = temp_.path().string();
        drive_ = "Q:";
        mapped_ = ::DefineDosDeviceA(0, drive_.c_str(), root_.c_str()) != 0;
        EXPECT_TRUE(mapped_) << "DefineDosDevice failed: " << ::GetLastError();
    }
    ~TestDrive() {
        if (mapped_) {
            ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
        }
    }
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;

    // "Q:"
    const std::string& drive() const noexcept { return drive_; }
    // The folder the drive's root is, by its own path.
    const std::string& root() const noexcept { return root_; }

  private:
    TempDir temp_;
    std::string drive_;
    std::string root_;
    bool mapped_ = false;
};

struct FolderCase {
    std::vector<std::string> args;
    std::vector<std::string> rows;  // sorted
};

// Folder arguments mean what Windows means by them, rows name each table once with one '\' before
// its name, and an empty argument never reaches a folder.
TEST(ConsoleProgram, FoldersMeanWhatWindowsMeansAndEachTableIsReadOnce) {
    const TestDrive drive;
    const std::string q = drive.drive();
    const std::string root = drive.root();
    std::filesystem::create_directories(std::filesystem::path(root) / "sub" / "inner");
    writeTable(root + "\\t.db", autoIncTable({1, 2}, 1));
    writeTable(root + "\\sub\\t.db", autoIncTable({1, 3}, 1));
    writeTable(root + "\\sub\\inner\\t.db", autoIncTable({1, 4}, 1));
    auto row = [](const std::string& path, int highest) {
        return path + ": NEEDS REPAIR (counter 1, highest " + std::to_string(highest) + ")";
    };
    const FolderCase cases[] = {
        // A drive alone is the current folder on that drive, not its root.
        {{q}, {row(q + "t.db", 3)}},
        // "\" is the root of the current drive.
        {{"\\"}, {row("\\t.db", 2)}},
        {{q + "\\"}, {row(q + "\\t.db", 2)}},
        {{q + "/sub/"}, {row(q + "\\sub\\t.db", 3)}},
        {{q + "\\sub\\\\"}, {row(q + "\\sub\\t.db", 3)}},
        {{"inner/"}, {row("inner\\t.db", 4)}},
        // One folder, three spellings: one row.
        {{q + "\\sub", ".", q + "\\SUB\\"}, {row(q + "\\sub\\t.db", 3)}},
        // A folder and then its parent with its subfolders: the folder's table once.
        {{"--recursive", "inner", q + "\\sub"}, {row(q + "\\sub\\t.db", 3), row("inner\\t.db", 4)}},
    };
    for (const FolderCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " [" + arg + "]";
        }
        SCOPED_TRACE("tavrelc --check" + shown);
        std::vector<std::string> args{"--check"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cli_test::Run run = runTavrelc(args, runIn(q + "\\sub"));
        EXPECT_EQ(run.exitStatus, 1u) << run.err;
        EXPECT_EQ(sortedLines(run.out), c.rows);
    }
    const cli_test::Run blank = runTavrelc({""}, runIn(q + "\\sub"));
    EXPECT_EQ(blank.exitStatus, 64u);
    EXPECT_EQ(blank.out, "");
    for (const char* table : {"\\t.db", "\\sub\\t.db", "\\sub\\inner\\t.db"}) {
        EXPECT_EQ(repair::ReadAutoIncCounter(root + table), 1) << table << " was written";
    }
}

// The path of `name` (UTF-8) inside `folder`, for the wide file calls.
std::filesystem::path widePath(const std::filesystem::path& folder, const std::string& name) {
    return folder / std::filesystem::path(vcl::Widen(name, CP_UTF8));
}

// Builds a table where the ANSI code page cannot name it: built under a plain name, then renamed.
void writeTableAs(const std::filesystem::path& path, const TableSpec& spec, const TempDir& scratch) {
    const std::string plain = scratch.file("building.db");
    writeTable(plain, spec);
    ASSERT_TRUE(::MoveFileW(vcl::Widen(plain, CP_ACP).c_str(), path.wstring().c_str()) != 0);
}

std::int32_t counterAt(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    win_test::Bytes bytes(77);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return win_test::counterIn(bytes);
}

// Under code page 932 the last character of "売上表" ends in the byte of '\' (95 5C): the folder
// with a trailing separator is read, not its parent.
TEST(ConsoleProgram, AFolderEndingInADoubleByteCharacterIsReadUnderCodePage932) {
    // Wine takes a process's ANSI code page from its Unix locale, which ctest sets for this test alone
    // (cli_tests_cp932); the program started below inherits it.
    ASSERT_EQ(::GetACP(), 932u) << "run under a Japanese locale";
    const TempDir dir;
    const TempDir scratch;
    const std::string name = "\xE5\xA3\xB2\xE4\xB8\x8A\xE8\xA1\xA8";  // 売上表, UTF-8
    const std::filesystem::path folder = widePath(dir.path(), name);
    std::filesystem::create_directory(folder);
    writeTableAs(folder / "t.db", autoIncTable({1, 2, 3}, 1), scratch);
    writeTable(dir.file("parent.db"), autoIncTable({1, 2}, 1));
    const std::string folderText = dir.path().string() + "\\" + name;

    const cli_test::Run run = runTavrelc({"--check", folderText + "\\"});
    EXPECT_EQ(run.exitStatus, 1u) << run.err;
    // Redirected output is in the ANSI code page, here 932.
    EXPECT_EQ(vcl::Narrow(vcl::Widen(run.out, 932), CP_UTF8),
              folderText + "\\t.db: NEEDS REPAIR (counter 1, highest 3)\r\n");
}

// "Łódź.db" cannot be spelled in code page 1252; its ANSI listing would give "Lodz.db", another
// file's name. It is an error row naming it, and the other file is read once.
TEST(ConsoleProgram, ANameTheCodePageCannotSpellIsAnErrorAndNeverReadUnderAnotherName) {
    const TempDir dir;
    const TempDir scratch;
    const std::string folder = dir.path().string();
    const std::string spellable = dir.file(
        "L\xF3"
        "dz.db");
    writeTable(spellable, autoIncTable({1, 2, 3}, 1));
    const std::filesystem::path unspellable = widePath(dir.path(),
                                                       "\xC5\x81\xC3\xB3"
                                                       "d\xC5\xBA.db");
    writeTableAs(unspellable, autoIncTable({1, 2, 3, 4}, 1), scratch);

    const cli_test::Run run = runTavrelc({folder});
    EXPECT_EQ(run.exitStatus, 2u);
    // Redirected in code page 1252: '?' for what it lacks.
    const std::string shown = folder +
                              "\\?\xF3"
                              "d?.db";
    EXPECT_EQ(
        sortedLines(run.out),
        (std::vector<std::string>{
            shown + ": ERROR: Cannot open table \"" + shown +
                "\": its name has characters that this system's ANSI code page cannot spell; rename it.",
            spellable + ": FIXED: Table repaired (counter 1 -> 3)",
        }));
    EXPECT_EQ(repair::ReadAutoIncCounter(spellable), 3);
    EXPECT_EQ(counterAt(unspellable), 1) << "the file nobody could name was written";
}

// JSON Lines: each line one object that a JSON reader takes, its strings UTF-8 whatever the ANSI code
// page spells (here a folder in Windows-1252 and a name it cannot spell), quotes and backslashes
// escaped, the figures numbers or null.
TEST(ConsoleProgram, JsonLinesAreReadBackByAJsonReader) {
    const TempDir dir;
    const TempDir scratch;
    const std::string folder = dir.file(
        "Gr\xFC\xDF"
        "e");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    writeTable(folder + "\\lagging.db", autoIncTable({1, 2, 3}, 1));
    writeTable(folder + "\\plain.db", plainTable());
    const std::string junk = putJunk(folder + "\\junk.db");
    const std::string unspellable =
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA.db";
    writeTableAs(widePath(std::filesystem::path(vcl::Widen(folder, CP_ACP)), unspellable),
                 autoIncTable({1, 2}, 1), scratch);

    const std::string utf8Folder = vcl::AnsiToUtf8(folder);
    const cli_test::Run run = runTavrelc({"--json", "--check", utf8Folder});
    EXPECT_EQ(run.exitStatus, 2u);
    struct Expected {
        std::string status;
        std::optional<double> counter;
        std::optional<double> highest;
        std::string message;
    };
    std::map<std::string, Expected> expected{
        {utf8Folder + "\\lagging.db", {"NEEDS REPAIR", 1, 3, ""}},
        {utf8Folder + "\\plain.db", {"OK", std::nullopt, std::nullopt, "no auto-increment field"}},
        {utf8Folder + "\\junk.db", {"ERROR", std::nullopt, std::nullopt, vcl::AnsiToUtf8(engineError(junk))}},
        {utf8Folder + "\\" + unspellable,
         {"ERROR", std::nullopt, std::nullopt,
          "Cannot open table \"" + utf8Folder + "\\" + unspellable +
              "\": its name has characters that this system's ANSI code page cannot spell; rename it."}},
    };
    const std::vector<std::string> lines = sortedLines(run.out);
    EXPECT_EQ(lines.size(), expected.size()) << run.out;
    auto figure = [](const cli_test::JsonValue& value) {
        return value.isNull() ? std::nullopt : std::optional<double>(value.number());
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(line);
        ASSERT_TRUE(parsed) << "not JSON";
        const cli_test::JsonObject& row = parsed->object();
        EXPECT_EQ(row.size(), 5u);
        const auto want = expected.find(row.at("path").string());
        ASSERT_NE(want, expected.end()) << "a path no table has";
        EXPECT_EQ(row.at("status").string(), want->second.status);
        EXPECT_EQ(figure(row.at("counter")), want->second.counter);
        EXPECT_EQ(figure(row.at("highest")), want->second.highest);
        EXPECT_EQ(row.at("message").string(), want->second.message);
        expected.erase(want);
    }
}

// A table with an auto-increment field "Id" first, the given values in order, and options for the
// health check's faults.
struct HealthTable {
    std::vector<Value> ids;
    std::int32_t counter = 0;
    bool keyed = false;                              // keyed on "Id": the values must be in order
    std::optional<std::uint32_t> headerRecordCount;  // what the header says, when it lies
    bool memo = false;                               // a memo field "Notes", whose data needs the .MB
    // The file extended to this many blocks (never written: sparse), and its header saying so.
    std::optional<std::uint16_t> fileBlocks;
    std::optional<std::uint16_t> headerBlocks;  // what the header says, when it lies
};

// The TableSpec a health table is built from, before its header is told other block counts.
TableSpec healthSpec(const HealthTable& table) {
    TableSpec spec;
    spec.fields = {autoIncField("Id")};
    if (table.memo) {
        spec.fields.push_back(blobField("Notes", fieldcode::Memo, 10));
    }
    for (const Value& id : table.ids) {
        spec.records.push_back(table.memo ? Record{id, blank} : Record{id});
    }
    spec.counter = table.counter;
    spec.keyFields = table.keyed ? 1 : 0;
    spec.headerRecordCount = table.headerRecordCount;
    return spec;
}

void writeHealthTable(const std::string& path, const HealthTable& table) {
    writeTable(path, healthSpec(table));
    if (const std::optional<std::uint16_t> said =
            table.headerBlocks ? table.headerBlocks : table.fileBlocks) {
        win_test::Bytes bytes = win_test::readFile(path);
        bytes[0x0C] = static_cast<std::uint8_t>(*said);
        bytes[0x0D] = static_cast<std::uint8_t>(*said >> 8);
        win_test::writeFile(path, bytes);
    }
    if (table.fileBlocks) {
        // 2048 bytes of header and 2 KiB blocks.
        std::filesystem::resize_file(path, 2048 + std::uintmax_t{*table.fileBlocks} * 2048);
    }
}

// --health: every fault a table file shows, one built table each and one with all of them at once;
// the statuses, the exit status, the summary, the text lines, the CSV column and the JSON findings.
// Nothing is written.
TEST(ConsoleProgram, HealthReportsEveryFaultTheTableFilesShow) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    // Every field given: ids, counter, keyed, header record count, memo field, the blocks the file holds
    // and what the header says.
    const std::optional<std::uint32_t> honest;
    const std::optional<std::uint16_t> asBuilt;
    const std::vector<std::pair<std::string, HealthTable>> tables{
        {"sound.db", {{1, 2, 3}, 3, false, honest, false, asBuilt, asBuilt}},
        {"behind.db", {{1, 2, 3}, 1, false, honest, false, asBuilt, asBuilt}},
        {"count.db", {{1, 2, 3}, 3, false, 17, false, asBuilt, asBuilt}},
        {"twice.db", {{5, 5, 9, 9, 2, 2, 7, 7}, 9, false, honest, false, asBuilt, asBuilt}},
        {"keyed.db", {{1, 2}, 2, true, honest, false, asBuilt, asBuilt}},
        {"indexed.db", {{1, 2}, 2, true, honest, false, asBuilt, asBuilt}},
        {"memo.db", {{1}, 1, false, honest, true, asBuilt, asBuilt}},
        {"memo2.db", {{1}, 1, false, honest, true, asBuilt, asBuilt}},
        {"full.db", {{1}, 1, false, honest, false, 60000, asBuilt}},
        {"blocks.db", {{1}, 1, false, honest, false, asBuilt, 60000}},
        {"all.db", {{1, 1, 2, 3}, 0, true, 9, true, 59000, 100}},
    };
    for (const auto& [name, table] : tables) {
        writeHealthTable(dir.file(name), table);
    }
    // The companions, named in another case than the tables: matched as Windows matches names.
    tavrel_test::writePrimaryIndex(dir.file("INDEXED.PX"), healthSpec(tables[5].second));
    win_test::writeFile(dir.file("Memo2.MB"), {0});
    const win_test::Bytes behindBefore = win_test::readFile(dir.file("behind.db"));
    const auto row = [&](const std::string& name, const std::string& rest) {
        return folder + "\\" + name + ": " + rest;
    };
    const std::string behind =
        "counter-behind: the counter 1 is behind the highest value 3: the next insert collides";
    const std::string missingIndex = "missing-index: a keyed table without its primary index ";

    const cli_test::Run text = runTavrelc({"--health", folder});
    EXPECT_EQ(text.exitStatus, 1u);
    EXPECT_EQ(
        sortedLines(text.out),
        (std::vector<std::string>{
            row("all.db",
                "NEEDS REPAIR (counter 0, highest 3); counter-behind: the counter 0 is behind the highest "
                "value 3: the next insert collides; record-count: the header says 9 records, the blocks "
                "hold 4; duplicate-autoinc: 1 auto-increment value is held by more than one record: 1; " +
                    missingIndex +
                    "all.PX; missing-blob-file: the memo field \"Notes\" keeps its data in all.MB, which is "
                    "not there; block-count: the header says the file has 100 blocks, it holds 59000; "
                    "near-full: 59000 of the 65535 blocks a table can have are in use (2048-byte blocks): "
                    "the "
                    "table is nearly full"),
            row("behind.db", "NEEDS REPAIR (counter 1, highest 3); " + behind),
            row("blocks.db",
                "WARNING (counter 1, highest 1); block-count: the header says the file has 60000 blocks, it "
                "holds 1"),
            row("count.db",
                "WARNING (counter 3, highest 3); record-count: the header says 17 records, the blocks hold "
                "3"),
            row("full.db",
                "WARNING (counter 1, highest 1); near-full: 60000 of the 65535 blocks a table can have are "
                "in "
                "use (2048-byte blocks): the table is nearly full"),
            row("indexed.db", "OK (counter 2, highest 2)"),
            row("keyed.db", "WARNING (counter 2, highest 2); " + missingIndex + "keyed.PX"),
            row("memo.db",
                "WARNING (counter 1, highest 1); missing-blob-file: the memo field \"Notes\" keeps its data "
                "in "
                "memo.MB, which is not there"),
            row("memo2.db", "OK (counter 1, highest 1)"),
            row("sound.db", "OK (counter 3, highest 3)"),
            row("twice.db",
                "WARNING (counter 9, highest 9); duplicate-autoinc: 4 auto-increment values are held by more "
                "than one record: 2, 5, 7, ..."),
        }));
    EXPECT_EQ(undated(text.err), "11 tables: 3 OK, 0 fixed, 2 need repair, 0 errors, 6 warnings\r\n");
    EXPECT_TRUE(win_test::readFile(dir.file("behind.db")) == behindBefore) << "--health wrote";

    const cli_test::Run csv = runTavrelc({"--health", "--csv", folder});
    EXPECT_EQ(csv.exitStatus, 1u);
    const std::vector<std::string> records = sortedLines(csv.out);
    EXPECT_NE(std::find(records.begin(), records.end(), "path,status,counter,highest,message,findings"),
              records.end());
    EXPECT_NE(std::find(records.begin(), records.end(),
                        folder + "\\count.db,WARNING,3,3,," +
                            csvQuoted("record-count: the header says 17 records, the blocks hold 3")),
              records.end())
        << csv.out;
    EXPECT_NE(std::find(records.begin(), records.end(), folder + "\\sound.db,OK,3,3,,"), records.end())
        << csv.out;

    const cli_test::Run json = runTavrelc({"--health", "--json", folder});
    EXPECT_EQ(json.exitStatus, 1u);
    std::map<std::string, cli_test::JsonObject> rows;
    for (const std::string& line : sortedLines(json.out)) {
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(line);
        ASSERT_TRUE(parsed) << line;
        rows[parsed->object().at("path").string()] = parsed->object();
    }
    ASSERT_EQ(rows.size(), tables.size());
    EXPECT_TRUE(rows.at(folder + "\\sound.db").at("findings").array().empty());
    const cli_test::JsonArray& all = rows.at(folder + "\\all.db").at("findings").array();
    std::vector<std::string> codes;
    for (const cli_test::JsonValue& finding : all) {
        codes.push_back(finding.object().at("code").string());
    }
    EXPECT_EQ(codes,
              (std::vector<std::string>{"counter-behind", "record-count", "duplicate-autoinc",
                                        "missing-index", "missing-blob-file", "block-count", "near-full"}));
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].object().at("counter").number(), 0);
    EXPECT_EQ(all[0].object().at("highest").number(), 3);
    EXPECT_EQ(all[1].object().at("header").number(), 9);
    EXPECT_EQ(all[1].object().at("chain").number(), 4);
    EXPECT_EQ(all[2].object().at("values").number(), 1);
    ASSERT_EQ(all[2].object().at("first").array().size(), 1u);
    EXPECT_EQ(all[2].object().at("first").array()[0].number(), 1);
    EXPECT_EQ(all[4].object().at("field").string(), "Notes");
    EXPECT_EQ(all[5].object().at("header").number(), 100);
    EXPECT_EQ(all[5].object().at("file").number(), 59000);
    EXPECT_EQ(all[6].object().at("blocks").number(), 59000);
    EXPECT_EQ(all[6].object().at("limit").number(), 65535);
    EXPECT_EQ(all[6].object().at("blockSize").number(), 2048);
    const cli_test::JsonArray& twice = rows.at(folder + "\\twice.db").at("findings").array();
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].object().at("values").number(), 4) << "5, 9, 2 and 7; the three smallest shown";
    EXPECT_EQ(twice[0].object().at("first").array().size(), 3u);
}

// True when `folder` holds a file named `name` in any case, looked up by reading the whole folder.
bool fileInFolder(const std::filesystem::path& folder, const std::string& name) {
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (lower(entry.path().filename().string()) == lower(name)) {
            return true;
        }
    }
    return false;
}

// Every table of the corpus of real tables through --health: the findings each must show, decided
// from the manifest (counter, highest value, file type, fields) and the folder beside each table.
TEST(ConsoleProgram, HealthOverTheCorpusShowsWhatTheManifestSays) {
    const auto corpus = corpusDir();
    if (!corpus) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const std::vector<CorpusTable> tables = tavrel_test::readCorpusManifest(*corpus);
    const TempDir dir;
    const std::string passwords = dir.file("passwords.txt");
    win_test::writeFile(passwords, {'1', '2', '3', '\r', '\n'});
    const cli_test::Run run =
        runTavrelc({"--health", "--json", "--recursive", "--password-file", passwords, *corpus});
    std::map<std::string, cli_test::JsonObject> rows;
    for (const std::string& line : sortedLines(run.out)) {
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(line);
        ASSERT_TRUE(parsed) << line;
        rows[parsed->object().at("path").string()] = parsed->object();
    }
    EXPECT_EQ(rows.size(), tables.size()) << run.out;
    bool anyFinding = false;
    for (const CorpusTable& table : tables) {
        SCOPED_TRACE(table.file);
        const std::string path = tavrel_test::corpusPath(*corpus, table.file);
        const auto row = rows.find(path);
        ASSERT_NE(row, rows.end());
        const std::filesystem::path file(path);
        const std::string base = file.stem().string();
        std::vector<std::string> expected;
        if (table.autoInc && table.autoInc->highest && table.counter < *table.autoInc->highest) {
            expected.push_back("counter-behind");
        }
        if (table.fileType == 0 && !fileInFolder(file.parent_path(), base + ".px")) {
            expected.push_back("missing-index");
        }
        const bool blobs =
            std::any_of(table.fields.begin(), table.fields.end(),
                        [](const CorpusField& field) { return field.type >= 0x0C && field.type <= 0x10; });
        if (blobs && !fileInFolder(file.parent_path(), base + ".mb")) {
            expected.push_back("missing-blob-file");
        }
        std::vector<std::string> codes;
        for (const cli_test::JsonValue& finding : row->second.at("findings").array()) {
            codes.push_back(finding.object().at("code").string());
        }
        EXPECT_EQ(codes, expected);
        EXPECT_EQ(row->second.at("status").string(), expected.empty()                  ? "OK"
                                                     : expected[0] == "counter-behind" ? "NEEDS REPAIR"
                                                                                       : "WARNING");
        anyFinding = anyFinding || !expected.empty();
    }
    EXPECT_EQ(run.exitStatus, anyFinding ? 1u : 0u) << run.err;
}

// The password prompt appears only where someone can see it: with standard input and standard error
// both on a console, and not with --no-prompt. The answer typed beforehand is read only then.
TEST(ConsoleProgram, AsksForAPasswordOnlyWhereSomeoneSeesTheQuestion) {
    const TempDir dir;
    const std::string secret = dir.file("secret.db");
    writeTable(secret, autoIncTable({1, 2, 3}, 1, "right"));
    const std::string folder = dir.path().string();
    const std::string refused = secret + ": ERROR: " + engineError(secret);
    struct PromptCase {
        const char* what;
        std::vector<std::string> args;
        cli_test::Streams streams;
        unsigned long exitStatus;
        std::string row;
    };
    const PromptCase cases[] = {
        {"a task or a redirected script: input on the console, output and errors in files",
         {folder},
         fromConsole(false),
         2,
         refused},
        {"--no-prompt with input and errors on the console",
         {"--no-prompt", folder},
         fromConsole(true),
         2,
         refused},
        {"input and errors on the console: asked",
         {folder},
         fromConsole(true),
         0,
         secret + ": FIXED: Table repaired (counter 1 -> 3)"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.what);
        cli_test::typeIntoConsole(L"right\r");
        const cli_test::Run run = runTavrelc(c.args, c.streams);
        cli_test::flushConsoleInput();
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, c.row + "\r\n");
    }
}

// A report that cannot be written ends the run at once: the message, the row that was lost, exit 2,
// and no table after it touched.
TEST(ConsoleProgram, AReportThatCannotBeWrittenEndsTheRunAtOnce) {
    struct Target {
        const char* what;
        cli_test::Streams streams;
    };
    std::vector<Target> targets{{"a pipe closed early", intoClosedPipe()}};
    if (win_test::runningUnderWine()) {
        targets.push_back({"a full device", appendedTo("Z:\\dev\\full")});
    }
    for (const Target& target : targets) {
        SCOPED_TRACE(target.what);
        const TempDir dir;
        const std::vector<std::string> tables{dir.file("a.db"), dir.file("b.db"), dir.file("c.db")};
        for (const std::string& table : tables) {
            writeTable(table, autoIncTable({1, 2, 3}, 1));
        }
        const cli_test::Run run = runTavrelc({dir.path().string()}, target.streams);
        EXPECT_EQ(run.exitStatus, 2u);
        EXPECT_EQ(run.err.rfind("Cannot write the report: ", 0), 0u) << run.err;
        int written = 0;
        for (const std::string& table : tables) {
            if (repair::ReadAutoIncCounter(table) == 3) {
                ++written;
                EXPECT_NE(run.err.find("\r\nRow not written: " + table +
                                       ": FIXED: Table repaired (counter 1 -> 3)\r\n"),
                          std::string::npos)
                    << run.err;
            }
        }
        EXPECT_EQ(written, 1) << "only the table whose row was lost";
    }
}

// A password file whose size cannot be read says so (not that it is too large).
BOOL WINAPI sizeDenied(HANDLE, PLARGE_INTEGER) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST(PasswordFile, ASizeThatCannotBeReadIsAnErrorNamingTheFile) {
    const TempDir dir;
    const std::string path = dir.file("passwords.txt");
    win_test::writeFile(path, {'a', '\r', '\n'});
    vcl::TFileStreamCalls calls = vcl::FileStreamCalls();
    calls.getFileSizeEx = &sizeDenied;
    const vcl::ScopedFileStreamCalls faults(calls);
    vcl::TSession session("Test");
    EXPECT_EQ(win_test::messageOf<vcl::EOSError>([&] { cli::AddPasswordsFromFile(path, session); }),
              "Cannot read the size of file \"" + win_test::fullPath(path) + "\". " +
                  win_test::systemText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(session.PasswordCount(), 0u);
}

// A finding names a field in UTF-8 converted from the table's own code page (its header says which),
// not from the system's ANSI code page; where the table names none, what is not ASCII is U+FFFD.
TEST(ConsoleHealth, AFieldNameIsConvertedFromTheTablesCodePage) {
    struct Case {
        std::uint16_t codePage;
        std::string stored;
        std::string utf8;
    };
    const Case cases[] = {
        {1252, "M\xE9mo", "M\xC3\xA9mo"},
        {866, "\x8F\xE0\xA8\xAC", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC"},
        {1250, "Pozn\xE1mka \x8A", "Pozn\xC3\xA1mka \xC5\xA0"},
        {0, "M\xE9mo", "M\xEF\xBF\xBDmo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code page " + std::to_string(c.codePage));
        const TempDir dir;
        TableSpec spec;
        spec.fields = {autoIncField("Id"), blobField(c.stored, fieldcode::Memo, 11)};
        spec.records = {{1, blank}};
        spec.counter = 1;
        spec.sortOrder.codePage = c.codePage;
        writeTable(dir.file("notes.db"), spec);
        const cli_test::Run json = runTavrelc({"--health", "--json", dir.path().string()});
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(sortedLines(json.out).at(0));
        ASSERT_TRUE(parsed) << json.out;
        const cli_test::JsonValue& finding = parsed->object().at("findings").array().at(0);
        EXPECT_EQ(finding.object().at("code").string(), "missing-blob-file");
        EXPECT_EQ(finding.object().at("field").string(), c.utf8);
    }
}

// A table's field names convert the same here (the system's own tables) as on a POSIX system (the
// built-in tables): every byte of every built-in code page, but for the bytes a code page leaves
// undefined above 0x9F, which Windows gives private-use characters and the built-in tables U+FFFD.
TEST(CodePageToUtf8, TheBuiltInTablesConvertAsWindowsDoes) {
    for (const vcl::CodePageTable& table : vcl::kCodePageTables) {
        SCOPED_TRACE("code page " + std::to_string(table.codePage));
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            const char16_t expected = byte < 0x80 ? static_cast<char16_t>(byte) : table.upper[byte - 0x80];
            if (expected == 0xFFFD) {
                continue;
            }
            const std::string bytes(1, static_cast<char>(byte));
            std::string utf8;
            vcl::AppendUtf8(utf8, expected);
            EXPECT_EQ(vcl::CodePageToUtf8(bytes, table.codePage), utf8) << "byte " << byte;
        }
    }
    // No code page named, or one the system does not know: never the system's own.
    EXPECT_EQ(vcl::CodePageToUtf8("M\xE9mo", 0), "M\xEF\xBF\xBDmo");
    EXPECT_EQ(vcl::CodePageToUtf8("M\xE9mo", 4711), "M\xEF\xBF\xBDmo");
}

}  // namespace
