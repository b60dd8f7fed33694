// The Linux console program as a user meets it: password files that are pipes, folders or empty, a
// quote in a folder's name, the progress line on a terminal, field names in the table's code page in
// the findings, and the help text of the program that does not repair.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "console_program.h"
#include "file_io.h"
#include "json_reader.h"
#include "table_builder.h"
#include "test_env.h"
#include "vcl/data/text_encoding.h"

namespace {

using cli_test::runTavrelc;
using cli_test::sortedLines;
using cli_test::undated;
using namespace tavrel_test;

constexpr const char* kUsageFirstLine = "Usage: tavrelc [options] FOLDER...\n";

TableSpec lagging(std::string password = {}) {
    TableSpec spec;
    spec.fields = {alphaField("Name", 10), autoIncField("Id")};
    spec.records = {{"x", 1}, {"y", 2}};
    spec.counter = 1;
    spec.password = std::move(password);
    return spec;
}

// A password file is read to its end, whatever it is: a pipe has no size (the shell's <(...) and
// /dev/stdin among them). One that is a folder, or yields no password at all, is a usage error naming
// it, before any table is read.
TEST(LinuxConsolePasswordFile, IsReadToItsEndAndOneWithoutPasswordsIsAUsageError) {
    const TempDir dir;
    const std::string tables = dir.file("tables");
    std::filesystem::create_directories(tables);
    writeTable(tables + "/secret.db", lagging("Gr\xFC\xDF"
                                              "e"));
    const std::string needsRepair = tables + "/secret.db: NEEDS REPAIR (counter 1, highest 2)\n";
    const std::string empty = dir.file("empty.txt");
    writeFile(empty, {});
    const std::string blank = dir.file("blank.txt");
    writeFile(blank, {'\n', '\r', '\n', '\n'});
    const std::string folder = dir.file("a-folder");
    std::filesystem::create_directories(folder);
    const std::string usage = std::string("\n") + kUsageFirstLine;
    struct Case {
        std::string file;
        std::string piped;  // standard input, through a pipe
        unsigned long exitStatus;
        std::string out;
        std::string err;  // its start; undated
    };
    const Case cases[] = {
        {"/dev/stdin",
         "wrong\nGr\xFC\xDF"
         "e\n",
         1, needsRepair, "1 table: 0 OK, 0 fixed, 1 need repair, 0 errors\n"},
        {"/dev/stdin",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         1, needsRepair, "1 table: 0 OK, 0 fixed, 1 need repair, 0 errors\n"},
        {"/dev/stdin", "\n\n", 64, "", "tavrelc: The password file \"/dev/stdin\" holds no password" + usage},
        {"/dev/null", "", 64, "", "tavrelc: The password file \"/dev/null\" holds no password" + usage},
        {empty, "", 64, "", "tavrelc: The password file \"" + empty + "\" holds no password" + usage},
        {blank, "", 64, "", "tavrelc: The password file \"" + blank + "\" holds no password" + usage},
        {folder, "", 64, "", "tavrelc: The password file \"" + folder + "\" is a folder, not a file" + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " <<< " + c.piped);
        cli_test::Streams streams;
        streams.pipedInput = c.piped;
        const cli_test::Run run =
            runTavrelc({"--check", "--no-prompt", "--password-file", c.file, tables}, streams);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, c.out);
        const std::string err = c.exitStatus == 64 ? run.err : undated(run.err);
        EXPECT_EQ(err.substr(0, c.err.size()), c.err);
    }
}

// A quote is a legal character of a POSIX file name (the shell did the quoting): a folder holding one
// is checked, given as an option's neighbour or after "--".
TEST(LinuxConsoleArguments, AFolderWithAQuoteInItsNameIsChecked) {
    const TempDir dir;
    const std::string folder = dir.file("say \"cheese\"");
    std::filesystem::create_directories(folder);
    writeTable(folder + "/t.db", lagging());
    const std::vector<std::string> commandLines[] = {
        {"--check", folder},
        {"--check", "--", folder},
    };
    for (const std::vector<std::string>& args : commandLines) {
        SCOPED_TRACE(args.size());
        const cli_test::Run run = runTavrelc(args);
        EXPECT_EQ(run.exitStatus, 1u) << run.err;
        EXPECT_EQ(run.out, folder + "/t.db: NEEDS REPAIR (counter 1, highest 2)\n");
    }
}

// The progress line on a terminal names the folder by the rows' one-line rule: an escape sequence in
// the name never reaches the terminal, and a line break never leaves half a line behind.
TEST(LinuxConsoleProgress, AFolderNameIsShownOnOneLineWithoutItsControlCharacters) {
    const TempDir dir;
    const std::string folder = dir.file("esc\x1b]0;owned\x07 two\nlines");
    std::filesystem::create_directories(folder);
    writeTable(folder + "/t.db", lagging());
    cli_test::Streams terminal;
    terminal.errToConsole = true;
    terminal.terminalColumns = 400;
    const cli_test::Run run = runTavrelc({"--check", "--no-prompt", folder}, terminal);
    EXPECT_EQ(run.exitStatus, 1u);
    EXPECT_NE(run.terminal.find("reading " + dir.file("esc?]0;owned? two lines")), std::string::npos)
        << run.terminal;
    EXPECT_EQ(run.terminal.find('\x1b'), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find('\x07'), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find("two\r\n"), std::string::npos) << "a line break of the name reached it";
}

// A field name is bytes in the table's code page (its header says which): a finding names it in UTF-8,
// in text as in JSON, as the Windows program does. A code page without a table (0: the table does not
// say; a double-byte one) shows what is not ASCII as U+FFFD, never a guess.
TEST(LinuxConsoleHealth, AFieldNameIsConvertedFromTheTablesCodePage) {
    struct Case {
        std::uint16_t codePage;
        std::string stored;
        std::string utf8;
    };
    const Case cases[] = {
        {1252, "M\xE9mo", "M\xC3\xA9mo"},
        {1250, "Pozn\xE1mka \x8A", "Pozn\xC3\xA1mka \xC5\xA0"},
        {1251, "\xCF\xF0\xE8\xEC", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC"},
        {866, "\x8F\xE0\xA8\xAC", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC"},
        {437, "Z\x81ge", "Z\xC3\xBCge"},
        {850, "\x9D", "\xC3\x98"},
        {852, "\x9C", "\xC5\xA5"},
        {865, "\x9B", "\xC3\xB8"},
        {932, "\x83\x81\x83\x82", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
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

        const cli_test::Run text = runTavrelc({"--health", dir.path().string()});
        EXPECT_EQ(text.out, dir.file("notes.db") +
                                ": WARNING (counter 1, highest 1); missing-blob-file: the memo field \"" +
                                c.utf8 + "\" keeps its data in notes.MB, which is not there\n");
        const cli_test::Run json = runTavrelc({"--health", "--json", dir.path().string()});
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(sortedLines(json.out).at(0));
        ASSERT_TRUE(parsed) << json.out;
        const cli_test::JsonValue& finding = parsed->object().at("findings").array().at(0);
        EXPECT_EQ(finding.object().at("field").string(), c.utf8);
        EXPECT_EQ(vcl::CodePageToUtf8(c.stored, c.codePage), c.utf8);
    }
}

// The conversion itself, byte by byte where the code pages differ from a plain lookup: below 0x80
// ASCII everywhere; a byte a code page leaves undefined is the C1 control Windows makes of it
// (0x80..0x9F) or U+FFFD.
TEST(CodePageToUtf8, ConvertsAsWindowsDoesAndNeverGuesses) {
    struct Case {
        unsigned codePage;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {1252, "\x80\x81\x9F\xFF", "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xBF"},
        {864, "%", "%"},                                // ASCII, whatever Python's codec says
        {1253, "\xAA", "\xEF\xBF\xBD"},                 // undefined above 0x9F
        {1257, "\xA1\xA2", "\xEF\xBF\xBD\xC2\xA2"},     // undefined, then the cent sign
        {0, "A\xC3\xA9", "A\xEF\xBF\xBD\xEF\xBF\xBD"},  // no code page: not even UTF-8 is guessed
        {65001, "\xC3\xA9", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {1252, std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.bytes);
        EXPECT_EQ(vcl::CodePageToUtf8(c.bytes, c.codePage), c.utf8);
    }
}

// The help of the program that does not repair says so, and what --health reads.
TEST(LinuxConsoleArguments, TheHelpDescribesTheProgramThatChecksOnly) {
    const cli_test::Run run = runTavrelc({"--help"});
    EXPECT_EQ(run.exitStatus, 0u);
    EXPECT_EQ(run.out.find(kUsageFirstLine), 0u);
    for (const char* absent : {"raises", "or fixed", "repaired", "junctions", "read every table whole"}) {
        EXPECT_EQ(run.out.find(absent), std::string::npos) << absent;
    }
    for (const char* present : {
             "so it cannot\nrepair",
             "a table with an auto-increment field is read whole,\n                        one without is "
             "counted from its block headers.",
             "  --locks               write nothing, read no table",
             "64 the command line is wrong, a password file cannot be read, or a repair was asked for\n"
             "(neither --check, --health nor --locks).\n",
         }) {
        EXPECT_NE(run.out.find(present), std::string::npos) << present << "\nin:\n" << run.out;
    }
}

}  // namespace
