// The console program as scripts run it: its command line, its lines and CSV records, its summary and
// exit status, and a pass that records every failing table and goes on.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "console_program.h"
#include "engine/table.h"
#include "file_bytes.h"
#include "other_process.h"
#include "repair/header_counter.h"
#include "system_texts.h"
#include "table_builder.h"
#include "test_env.h"
#include "vcl/error_text.h"
#include "vcl/handles.h"

namespace {

using cli_test::runTavrelc;
using cli_test::sortedLines;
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

struct ArgumentCase {
    std::vector<std::string> args;
    unsigned long exitStatus;
    std::string outStart;
    std::string errStart;
};

TEST(ConsoleArguments, EachCaseGivesItsExitStatusAndText) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    const std::string missing = dir.file("missing.txt");
    const ArgumentCase cases[] = {
        {{"--help"}, 0, kUsageFirstLine, ""},
        {{"-h"}, 0, kUsageFirstLine, ""},
        {{"/?"}, 0, kUsageFirstLine, ""},
        {{folder, "--help"}, 0, kUsageFirstLine, ""},
        {{}, 64, "", std::string("tavrelc: no folder given\r\n") + kUsageFirstLine},
        {{"--check", "--csv"}, 64, "", std::string("tavrelc: no folder given\r\n") + kUsageFirstLine},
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
        {{"--csv", "--check", "--recursive", folder},
         0,
         "path,status,counter,highest,message\r\n",
         "0 tables: 0 OK, 0 fixed, 0 need repair, 0 errors\r\n"},
    };
    for (const ArgumentCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " [" + arg + "]";
        }
        SCOPED_TRACE("tavrelc" + shown);
        const cli_test::Run run = runTavrelc(c.args);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        }
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "");
        }
    }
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
    EXPECT_EQ(repair.err, "3 tables: 2 OK, 1 fixed, 0 need repair, 0 errors\r\n");
    EXPECT_EQ(repair::ReadAutoIncCounter(lagging), 7);
    EXPECT_TRUE(win_test::readFile(dir.file("plain.db")) == plainBefore);

    const cli_test::Run again = runTavrelc({"--check", folder});
    EXPECT_EQ(again.exitStatus, 0u);
    EXPECT_EQ(sortedLines(again.out)[0], folder + "\\lagging.db: OK (counter 7, highest 7)");
    EXPECT_EQ(again.err, "3 tables: 3 OK, 0 fixed, 0 need repair, 0 errors\r\n");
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
        EXPECT_EQ(check.err, "2 tables: 1 OK, 0 fixed, 1 need repair, 0 errors\r\n");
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
    // The folder's row counts with the tables'.
    EXPECT_EQ(run.err, "6 tables: 0 OK, 2 fixed, 0 need repair, 4 errors\r\n")
        << "no password prompt without a console";
    EXPECT_EQ(repair::ReadAutoIncCounter(fixed), 3);
    EXPECT_EQ(repair::ReadAutoIncCounter(later), 5);
    EXPECT_EQ(repair::ReadAutoIncCounter(held), 1);
    EXPECT_TRUE(win_test::readFile(secret) == secretBefore);
}

// The password file: one password a line as typed (Windows-1252 bytes), CR LF or LF, empty lines
// skipped; each is tried on every protected table.
TEST(ConsoleProgram, PasswordsFromAFileOpenProtectedTables) {
    const TempDir dir;
    const std::string umlauts =
        "Gr\xFC\xDF"
        "e";
    const std::string first = dir.file("first.db");
    writeTable(first, autoIncTable({1, 2, 3}, 1, umlauts));
    const std::string second = dir.file("second.db");
    writeTable(second, autoIncTable({8}, 8, "with space "));
    const std::string passwords = dir.file("passwords.txt");
    const std::string content = "other\r\n\r\n" + umlauts + "\r\nwith space \n";
    win_test::writeFile(passwords, win_test::Bytes(content.begin(), content.end()));
    const win_test::Bytes firstBefore = win_test::readFile(first);

    const cli_test::Run run = runTavrelc({"--password-file", passwords, dir.path().string()});
    EXPECT_EQ(run.exitStatus, 0u) << run.out;
    EXPECT_EQ(sortedLines(run.out), (std::vector<std::string>{
                                        first + ": FIXED: Table repaired (counter 1 -> 3)",
                                        second + ": OK (counter 8, highest 8)",
                                    }));
    EXPECT_TRUE(win_test::readFile(first) == win_test::withCounter(firstBefore, 3))
        << "only the counter changed";
}

TEST(ConsoleProgram, CsvRecordsAreQuotedWhereTheyNeedIt) {
    const TempDir dir;
    const std::filesystem::path folderPath = dir.path() / "a,b";
    std::filesystem::create_directory(folderPath);
    const std::string folder = folderPath.string();
    writeTable(folder + "\\lagging.db", autoIncTable({1, 2, 3}, 1));
    writeTable(folder + "\\plain.db", plainTable());
    const std::string junk = putJunk(folder + "\\junk.db");

    const cli_test::Run run = runTavrelc({"--csv", "--check", folder});
    EXPECT_EQ(run.exitStatus, 2u);
    ASSERT_EQ(run.out.substr(0, 37), "path,status,counter,highest,message\r\n");
    std::string quotedError = engineError(junk);
    for (std::size_t at = quotedError.find('"'); at != std::string::npos;
         at = quotedError.find('"', at + 2)) {
        quotedError.insert(at, 1, '"');
    }
    EXPECT_EQ(sortedLines(run.out.substr(37)),
              (std::vector<std::string>{
                  "\"" + junk + "\",ERROR,,,\"" + quotedError + "\"",
                  "\"" + folder + "\\lagging.db\",NEEDS REPAIR,1,3,",
                  "\"" + folder + "\\plain.db\",OK,,,no auto-increment field",
              }));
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
    EXPECT_EQ(run.err, "4 tables: 3 OK, 0 fixed, 1 need repair, 0 errors\r\n");

    const cli_test::Run flat = runTavrelc({"--check", top});
    EXPECT_EQ(flat.out, rootRow + "\r\n");
}

}  // namespace
