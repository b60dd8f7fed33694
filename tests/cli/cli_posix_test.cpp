// The console program on a Linux file server: the same rows, statuses and exit statuses as on Windows,
// '/' paths, names as bytes, symbolic links never followed, no repair, the prompt on a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <optional>

#include "argument_cases.h"
#include "cli/arguments.h"
#include "cli/password_file.h"
#include "console_program.h"
#include "corpus_manifest.h"
#include "engine/table.h"
#include "file_io.h"
#include "json_reader.h"
#include "posix_tree.h"
#include "secrets.h"
#include "skip_or_fail.h"
#include "table_builder.h"
#include "table_samples.h"
#include "tavrel_version.h"
#include "test_env.h"
#include "vcl/data/error_text.h"

namespace {

using cli_test::runTavrelc;
using cli_test::sortedLines;
using cli_test::undated;
using namespace tavrel_test;

// The usage text as the native program writes it: as it is, its lines ending in LF.
std::string usageText() {
    return cli::kUsage;
}
// What a run without --check or --health must write to standard error, word for word: one line
// ending in LF, with no usage text after it, although the exit status is 64 as for a usage error.
constexpr const char* kNoRepair =
    "tavrelc: this system cannot repair: it cannot see whether a Windows client has a table open. Repair "
    "with tavrelc.exe on a Windows client, or check here with --check or --health\n";

// A table of one record in 1 KiB blocks whose header and file both hold `blocks` blocks; all but the
// first are zero bytes outside the chain, and the file is sparse, so that it costs no disk.
void writeNearFullTable(const std::string& path, std::uint16_t blocks) {
    // The one record has the value 1 and the counter is 1 as well, so the counter is not behind
    // and a health check of this table reports its fullness alone. Block size code 1 stands for
    // the 1024 bytes that the resize below counts with.
    TableSpec spec;
    spec.fields = {autoIncField("Id")};
    spec.records = {{1}};
    spec.counter = 1;
    spec.blockSizeCode = 1;
    Bytes bytes = buildTable(spec);
    // Only the count in the header is raised here; the builder's bytes still hold the blocks of
    // one record. The file has to grow to match, which the resize does after the write.
    putU16(bytes, header::FileBlocks, blocks);
    writeFile(path, bytes);
    // The file ends where the header says it does: header size plus `blocks` times 1024 bytes, so
    // 60000 blocks put the end 61,440,000 bytes behind the header. Growing a file this way fills
    // it with zero bytes, which read as blocks outside the chain.
    std::filesystem::resize_file(path, getU16(bytes, header::HeaderSize) + std::uint64_t{blocks} * 1024);
}

// `text` as it stands between the quotes of a JSON string (no character here needs more than '\\').
std::string jsonText(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        quoted += c == '\\' || c == '"' ? std::string{'\\', c} : std::string{c};
    }
    return quoted;
}

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
    // A text without any of the four characters is returned bare. Otherwise it is wrapped and its
    // quotes doubled: say "a, b" becomes "say ""a, b""". The expected rows depend on both
    // branches, since a needless pair of quotes would differ from the program's output too.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string{c};
    }
    return quoted + "\"";
}

// The lines of an output that ends in LF, with no CR anywhere; a failure otherwise.
std::size_t wholeLines(const std::string& out) {
    // Both checks are EXPECTs, so the count is returned even after a failure. Counting LFs gives
    // the number of lines only because the last line must end in one: "a\nb\n" gives 2, while
    // "a\nb" would give 1 and fails the second check.
    EXPECT_EQ(out.find('\r'), std::string::npos) << "lines end in LF";
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "the last line ends in LF";
    return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
}

// One record per id, in the order given, each with the name "x". The counter is set apart from the
// ids, and that is how the tests make a table sound or not: ids 1, 2, 3 with counter 3 are sound,
// with counter 1 the table is behind its highest value 3. Ids may repeat or be out of order.
// Callers that need other fields pass no ids and replace fields and records afterwards.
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

// Opens the table with the engine inside the test and returns its message, so that the expected
// rows follow the engine's own wording instead of a copy of it. Only paradox::Error is caught;
// another exception fails the test. If the table opens after all, the phrase returned matches no
// row, and the comparison that uses it fails.
std::string engineError(const std::string& path, const std::vector<std::string>& passwords = {}) {
    try {
        (void)paradox::Table::open(path, secrets(passwords));
    } catch (const paradox::Error& error) {
        return vcl::ErrorBoxText(error.what());
    }
    return "(the engine opened it)";
}

// Creates the missing parents as well, so "data/sub/deeper" makes all three levels at once. A
// folder that is already there is no error.
void makeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
}

// The target is stored as given: it need not exist, and a relative one is resolved from the folder
// that holds the link. ASSERT leaves only this helper, so a failed link is recorded but the
// calling test runs on.
void link(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// Runs the table of command lines against one folder whose only table is behind (counter 1,
// highest 3). Exit status 64 is a command line the program refuses, 1 a table that needs repair, 2
// a folder that could not be read. The texts are compared whole, so the usage text must follow its
// error line down to the last byte.
TEST(LinuxConsoleArguments, EachCaseGivesItsExitStatusAndText) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    const std::string lagging = dir.file("lagging.db");
    writeTable(lagging, autoIncTable({1, 2, 3}, 1));
    // Taken before the runs, because two of the cases ask for a repair; the comparison after the
    // loop shows that neither they nor the checks changed a byte.
    const Bytes before = readFile(lagging);
    const std::string usageError = usageText();
    // The cases share the folder and run in this order. The one that passes the folder with "//"
    // at its end expects rows with a single slash before the table's name, and its CSV row ends in
    // a comma because the message field is empty.
    const cli_test::ArgumentCase cases[] = {
        {{"--version"}, 0, "tavrelc " TAVREL_VERSION_TEXT "\n", ""},
        {{}, 64, "", "tavrelc: no folder given\n" + usageError},
        {{"--csv", "--json", folder},
         64,
         "",
         "tavrelc: --csv and --json cannot be given together\n" + usageError},
        {{"--check", folder, ""},
         64,
         "",
         "tavrelc: folder argument 2 is empty (a variable that was never set?)\n" + usageError},
        {{"--password-file", dir.file("missing.txt"), "--check", folder},
         64,
         "",
         "tavrelc: Cannot open file \"" + dir.file("missing.txt") + "\". No such file or directory\n" +
             usageError},
        // No repair here: one line, and the table untouched.
        {{folder}, 64, "", kNoRepair},
        {{"--recursive", "--csv", folder}, 64, "", kNoRepair},
        {{"--check", folder},
         1,
         folder + "/lagging.db: NEEDS REPAIR (counter 1, highest 3)\n",
         "1 table: 0 OK, 0 fixed, 1 need repair, 0 errors\n"},
        {{"--check", "--csv", folder + "//"},
         1,
         "path,status,counter,highest,message\n" + folder + "/lagging.db,NEEDS REPAIR,1,3,\n",
         "1 table: 0 OK, 0 fixed, 1 need repair, 0 errors\n"},
        {{"--check", dir.file("missing")},
         2,
         dir.file("missing") + ": ERROR: Cannot list folder \"" + dir.file("missing") +
             "\": No such file or directory.\n",
         "0 tables: 0 OK, 0 fixed, 0 need repair, 0 errors; 1 folder could not be read\n"},
    };
    // Called after each case, so the refused command lines and the summaries are both searched for
    // a CR on standard error. Standard output needs no such search here, since it is compared
    // whole with texts that hold only LF.
    cli_test::expectArgumentCases(cases, cli_test::ArgumentTexts::Whole, [](const cli_test::Run& run) {
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << "lines end in LF";
    });
    EXPECT_EQ(readFile(lagging), before);
}

// --check and --health over built tables: every status, the figures, the findings in text, CSV and
// JSON, and nothing written.
TEST(LinuxConsoleProgram, ChecksAndHealthChecksEveryTableWithTheWindowsRows) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    writeTable(dir.file("lagging.db"), autoIncTable({1, 2, 3}, 1));
    writeTable(dir.file("sound.db"), autoIncTable({1, 2, 3}, 3));
    // Two findings in one row: the header claims 7 records where the blocks hold 3, and the value
    // 4 occurs twice. The counter 9 is above the highest value 4, so the status stays a warning
    // and does not become NEEDS REPAIR.
    TableSpec twice = autoIncTable({4, 2, 4}, 9);
    twice.headerRecordCount = 7;
    writeTable(dir.file("twice.db"), twice);
    // The fields are replaced because a Paradox key is made of the leading fields: with keyFields
    // at 1, Id has to come first. The records are then written out by hand in the new field order.
    TableSpec keyed = autoIncTable({}, 0);
    keyed.fields = {autoIncField("Id"), alphaField("Name", 10)};
    keyed.records = {{1, "a"}, {2, "b"}};
    keyed.counter = 2;
    keyed.keyFields = 1;
    // The table and its index differ in case, Keyed.DB and KEYED.px, so on a file system that
    // tells case apart the index is found only by a search that ignores it. nokey.db has the same
    // content but no index beside it, and must get the missing-index finding.
    writeTable(dir.file("Keyed.DB"), keyed);
    writePrimaryIndex(dir.file("KEYED.px"), keyed);
    writeTable(dir.file("nokey.db"), keyed);
    // 3000 bytes of the letter A: long enough to be read, but no table header, so the engine
    // refuses the file and the row carries the engine's message.
    writeFile(dir.file("junk.db"), Bytes(3000, 0x41));
    const Bytes lagging = readFile(dir.file("lagging.db"));

    // One error is enough for exit status 2, although the folder also holds a table to repair and
    // two with warnings. In the sorted rows Keyed.DB comes first because capital letters sort
    // before small ones.
    const cli_test::Run text = runTavrelc({"--health", folder});
    EXPECT_EQ(text.exitStatus, 2u) << text.err;
    const std::string p = folder + "/";
    EXPECT_EQ(
        sortedLines(text.out),
        (std::vector<std::string>{
            p + "Keyed.DB: OK (counter 2, highest 2)",
            p + "junk.db: ERROR: " + engineError(dir.file("junk.db")),
            p + "lagging.db: NEEDS REPAIR (counter 1, highest 3); counter-behind: the counter 1 is behind "
                "the highest value 3: the next insert collides",
            p + "nokey.db: WARNING (counter 2, highest 2); missing-index: a keyed table without its "
                "primary index nokey.PX",
            p + "sound.db: OK (counter 3, highest 3)",
            p + "twice.db: WARNING (counter 9, highest 4); record-count: the header says 7 records, the "
                "blocks hold 3; duplicate-autoinc: 1 auto-increment value is held by more than one record: 4",
        }));
    // Each table is counted once, by its status: 2 OK, 1 to repair, 1 error and 2 warnings make
    // the 6. The two findings of twice.db count as one warning.
    EXPECT_EQ(undated(text.err), "6 tables: 2 OK, 0 fixed, 1 need repair, 1 error, 2 warnings\n");
    EXPECT_EQ(readFile(dir.file("lagging.db")), lagging);

    const cli_test::Run json = runTavrelc({"--health", "--json", folder});
    EXPECT_EQ(json.exitStatus, 2u);
    // The finding codes by path, in the order the program gives them. Looking a path up creates
    // its entry even when the row has no findings, so the size of 6 checked below counts the sound
    // tables too.
    std::map<std::string, std::vector<std::string>> codes;
    for (const std::string& line : sortedLines(json.out)) {
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(line);
        ASSERT_TRUE(parsed) << line;
        std::vector<std::string>& row = codes[parsed->object().at("path").string()];
        for (const cli_test::JsonValue& finding : parsed->object().at("findings").array()) {
            row.push_back(finding.object().at("code").string());
        }
    }
    EXPECT_EQ(codes[p + "twice.db"], (std::vector<std::string>{"record-count", "duplicate-autoinc"}));
    EXPECT_EQ(codes[p + "nokey.db"], (std::vector<std::string>{"missing-index"}));
    EXPECT_EQ(codes.size(), 6u);

    // The same folder under --check: no findings column, and nokey.db and twice.db are plain OK,
    // since a check compares only the counter with the highest value. The error of junk.db still
    // makes the exit status 2.
    const cli_test::Run csv = runTavrelc({"--check", "--csv", folder});
    EXPECT_EQ(csv.exitStatus, 2u);
    // 36 is the length of the header line with its LF. It is checked on the unsorted output
    // because sorting moves that line to the end: the rows begin with '/', which sorts before 'p'.
    EXPECT_EQ(csv.out.substr(0, 36), "path,status,counter,highest,message\n");
    EXPECT_EQ(sortedLines(csv.out), (std::vector<std::string>{
                                        p + "Keyed.DB,OK,2,2,",
                                        p + "junk.db,ERROR,,," + csvField(engineError(dir.file("junk.db"))),
                                        p + "lagging.db,NEEDS REPAIR,1,3,",
                                        p + "nokey.db,OK,2,2,",
                                        p + "sound.db,OK,3,3,",
                                        p + "twice.db,OK,9,4,",
                                        "path,status,counter,highest,message",
                                    }));
}

// --health over one table per finding, and a name with the control characters 0x1C..0x1F: the whole
// text, CSV and JSON output. Every figure differs from its neighbour, so that one swapped for another
// shows.
TEST(LinuxConsoleHealth, EveryFindingWithItsFiguresInTextCsvAndJson) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    const std::string p = folder + "/";
    writeTable(dir.file("sound.db"), autoIncTable({1, 2, 3}, 3));
    writeTable(dir.file("behind.db"), autoIncTable({1, 2, 3}, 1));
    // The counter equals the highest value 3, so the row is a warning for the record count alone:
    // 17 in the header against 3 in the blocks.
    TableSpec count = autoIncTable({1, 2, 3}, 3);
    count.headerRecordCount = 17;
    writeTable(dir.file("count.db"), count);
    // Four values, each held by two records and stored out of order. The finding must count 4 but
    // name only the three lowest, in rising order: 2, 5, 7, and in text an ellipsis for the 9.
    // once.db beside it has a single such value, which takes the singular wording and no ellipsis.
    writeTable(dir.file("twice.db"), autoIncTable({5, 5, 9, 9, 2, 2, 7, 7}, 9));
    writeTable(dir.file("once.db"), autoIncTable({8, 3, 8}, 8));
    // The memo of the only record is blank, yet the missing memo.MB is reported: the finding
    // depends on the table having a memo field, not on a record that uses it.
    TableSpec memo = autoIncTable({}, 1);
    memo.fields = {autoIncField("Id"), blobField("Notes", fieldcode::Memo, 10)};
    memo.records = {{1, blank}};
    writeTable(dir.file("memo.db"), memo);
    writeNearFullTable(dir.file("full.db"), 60000);
    // The counter 1 is behind the highest value 2, so this table also shows that a row with an odd
    // name keeps its status and finding.
    writeTable(dir.file("ctl\x1c\x1d\x1e\x1f.db"), autoIncTable({2, 1}, 1));

    // The findings as text and CSV show them: the code, a colon and a space, then the words. The
    // JSON part below reuses these strings and cuts the code off the front, so a change of wording
    // is made in one place; only the memo finding is written out again there.
    const std::string behindText =
        "counter-behind: the counter 1 is behind the highest value 3: the next insert collides";
    const std::string countText = "record-count: the header says 17 records, the blocks hold 3";
    const std::string twiceText =
        "duplicate-autoinc: 4 auto-increment values are held by more than one record: 2, 5, 7, ...";
    const std::string onceText =
        "duplicate-autoinc: 1 auto-increment value is held by more than one record: 8";
    const std::string memoText =
        "missing-blob-file: the memo field \"Notes\" keeps its data in memo.MB, which is not there";
    const std::string fullText =
        "near-full: 60000 of the 65535 blocks a table can have are in use (1024-byte blocks): the table is "
        "nearly full";
    const std::string ctlText =
        "counter-behind: the counter 1 is behind the highest value 2: the next insert collides";
    // By status: sound.db is OK, behind.db and the table with control characters need repair, and
    // count, twice, once, memo and full carry warnings, which makes 1 + 2 + 5 = 8.
    const std::string summary = "8 tables: 1 OK, 0 fixed, 2 need repair, 0 errors, 5 warnings\n";

    // No table has an error here, so two tables to repair and five warnings end in exit status 1.
    // Each of the four control characters in the name is shown as one '?', so the name keeps its
    // length on the terminal.
    const cli_test::Run text = runTavrelc({"--health", folder});
    EXPECT_EQ(text.exitStatus, 1u) << text.err;
    EXPECT_EQ(sortedLines(text.out), (std::vector<std::string>{
                                         p + "behind.db: NEEDS REPAIR (counter 1, highest 3); " + behindText,
                                         p + "count.db: WARNING (counter 3, highest 3); " + countText,
                                         p + "ctl????.db: NEEDS REPAIR (counter 1, highest 2); " + ctlText,
                                         p + "full.db: WARNING (counter 1, highest 1); " + fullText,
                                         p + "memo.db: WARNING (counter 1, highest 1); " + memoText,
                                         p + "once.db: WARNING (counter 8, highest 8); " + onceText,
                                         p + "sound.db: OK (counter 3, highest 3)",
                                         p + "twice.db: WARNING (counter 9, highest 9); " + twiceText,
                                     }));
    EXPECT_EQ(wholeLines(text.out), 8u);
    EXPECT_EQ(undated(text.err), summary);

    const cli_test::Run csv = runTavrelc({"--health", "--csv", folder});
    EXPECT_EQ(csv.exitStatus, 1u) << csv.err;
    // 45 is the length of the header line with its LF: the 35 characters of the --check header,
    // ",findings" and the line end. In the rows the two commas before a finding enclose the empty
    // message. Only the findings of count, memo and twice are quoted, as only they hold a comma or
    // a quote.
    EXPECT_EQ(csv.out.substr(0, 45), "path,status,counter,highest,message,findings\n");
    EXPECT_EQ(
        sortedLines(csv.out),
        (std::vector<std::string>{
            p + "behind.db,NEEDS REPAIR,1,3,," + behindText,
            p + "count.db,WARNING,3,3,,\"" + countText + "\"",
            p + "ctl????.db,NEEDS REPAIR,1,2,," + ctlText,
            p + "full.db,WARNING,1,1,," + fullText,
            p + "memo.db,WARNING,1,1,,\"missing-blob-file: the memo field \"\"Notes\"\" keeps its data in "
                "memo.MB, which is not there\"",
            p + "once.db,WARNING,8,8,," + onceText,
            p + "sound.db,OK,3,3,,",
            p + "twice.db,WARNING,9,9,,\"" + twiceText + "\"",
            "path,status,counter,highest,message,findings",
        }));
    // The eight rows and the header line.
    EXPECT_EQ(wholeLines(csv.out), 9u);
    EXPECT_EQ(undated(csv.err), summary);

    // JSON: the same findings, each with its figures under their names, and the control characters as
    // \u escapes (a raw one is no valid JSON).
    const std::string q = jsonText(p);
    // Builds a whole JSON line as text. The comparison is by string, so the order of the members
    // and the absence of spaces are part of what is expected, not just the values.
    const auto row = [&](const std::string& name, const std::string& status, int counter, int highest,
                         const std::string& findings) {
        return "{\"path\":\"" + q + name + "\",\"status\":\"" + status +
               "\",\"counter\":" + std::to_string(counter) + ",\"highest\":" + std::to_string(highest) +
               ",\"message\":\"\",\"findings\":[" + findings + "],\"kind\":\"table\"}";
    };
    // `figures` is appended straight after the closing quote of the text, so it must start with
    // its own comma, as in ,"header":17,"chain":3.
    const auto finding = [](const std::string& code, const std::string& words, const std::string& figures) {
        return "{\"code\":\"" + code + "\",\"text\":\"" + words + "\"" + figures + "}";
    };
    const cli_test::Run json = runTavrelc({"--health", "--json", folder});
    EXPECT_EQ(json.exitStatus, 1u) << json.err;
    // Each substr drops the code with its colon and space: 16 characters for "counter-behind: ",
    // 14 for "record-count: ", 11 for "near-full: " and 19 for "duplicate-autoinc: ". The memo
    // words are written out because their quotes need escaping in JSON. In the lists of values the
    // ellipsis is gone: "values" holds the full count 4 and "first" the three values named.
    EXPECT_EQ(sortedLines(json.out),
              (std::vector<std::string>{
                  row("behind.db", "NEEDS REPAIR", 1, 3,
                      finding("counter-behind", behindText.substr(16), ",\"counter\":1,\"highest\":3")),
                  row("count.db", "WARNING", 3, 3,
                      finding("record-count", countText.substr(14), ",\"header\":17,\"chain\":3")),
                  row("ctl\\u001c\\u001d\\u001e\\u001f.db", "NEEDS REPAIR", 1, 2,
                      finding("counter-behind", ctlText.substr(16), ",\"counter\":1,\"highest\":2")),
                  row("full.db", "WARNING", 1, 1,
                      finding("near-full", fullText.substr(11),
                              ",\"blocks\":60000,\"limit\":65535,\"blockSize\":1024")),
                  row("memo.db", "WARNING", 1, 1,
                      finding("missing-blob-file",
                              "the memo field \\\"Notes\\\" keeps its data in memo.MB, which is not there",
                              ",\"field\":\"Notes\"")),
                  row("once.db", "WARNING", 8, 8,
                      finding("duplicate-autoinc", onceText.substr(19), ",\"values\":1,\"first\":[8]")),
                  row("sound.db", "OK", 3, 3, ""),
                  row("twice.db", "WARNING", 9, 9,
                      finding("duplicate-autoinc", twiceText.substr(19), ",\"values\":4,\"first\":[2,5,7]")),
              }));
    EXPECT_EQ(wholeLines(json.out), 8u);
    // The comparison above fixes the bytes; this shows that a JSON reader accepts them, the
    // escaped control characters and quotes included.
    for (const std::string& line : sortedLines(json.out)) {
        EXPECT_TRUE(cli_test::parseJson(line)) << line;
    }
}

// The exit status of --health is 1 for warnings alone, as for a counter behind; 0 only when every table
// is sound; 2 with an error, whatever else was found.
TEST(LinuxConsoleHealth, WarningsAloneEndInExitStatusOne) {
    const TempDir dir;
    const std::string warnings = dir.file("warnings");
    const std::string sound = dir.file("sound");
    const std::string broken = dir.file("broken");
    // Each folder gets one sound table, so the summaries all count 1 OK and differ only by what is
    // added below. The broken folder gets both an error and a warning, to show that the error
    // decides the exit status.
    for (const std::string& folder : {warnings, sound, broken}) {
        makeFolder(folder);
        writeTable(folder + "/sound.db", autoIncTable({1, 2}, 2));
    }
    writeTable(warnings + "/twice.db", autoIncTable({4, 4}, 4));
    writeFile(broken + "/junk.db", Bytes(3000, 0x41));
    writeTable(broken + "/twice.db", autoIncTable({4, 4}, 4));
    // `health` and `check` are the exit statuses expected of the two modes on the same folder;
    // `summary` belongs to the --health run alone.
    struct ExitCase {
        std::string folder;
        unsigned long health;
        unsigned long check;
        std::string summary;
    };
    // The first case is the one where the modes part: the doubled value 4 is a warning for
    // --health, exit status 1, but --check does not look for it and ends in 0. The second shows
    // that a health summary names its warnings even when there are 0.
    const ExitCase cases[] = {
        {warnings, 1, 0, "2 tables: 1 OK, 0 fixed, 0 need repair, 0 errors, 1 warning\n"},
        {sound, 0, 0, "1 table: 1 OK, 0 fixed, 0 need repair, 0 errors, 0 warnings\n"},
        {broken, 2, 2, "3 tables: 1 OK, 0 fixed, 0 need repair, 1 error, 1 warning\n"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.folder);
        const cli_test::Run health = runTavrelc({"--health", c.folder});
        EXPECT_EQ(health.exitStatus, c.health) << health.out;
        EXPECT_EQ(undated(health.err), c.summary);
        EXPECT_EQ(runTavrelc({"--check", c.folder}).exitStatus, c.check);
    }
}

// Hidden entries are names beginning with '.'; symbolic links are not followed, to folders or to
// tables, and a pipe named like a table is not opened (it would wait for a writer for ever). A folder
// named twice, once through a link, is read once.
TEST(LinuxConsoleProgram, RecursionSkipsHiddenEntriesLinksAndWhatIsNoFile) {
    const TempDir dir;
    const std::string root = dir.file("data");
    makeFolder(root + "/sub/deeper");
    makeFolder(root + "/.snapshot");
    makeFolder(dir.file("elsewhere"));
    // The hidden, linked and outside tables are sound ones, so reading one by mistake would not
    // change the exit status; it would show as an extra row in the list compared below. Only b.db,
    // with counter 1 and highest 2, makes the status 1.
    writeTable(root + "/a.db", autoIncTable({1}, 1));
    writeTable(root + "/sub/b.db", autoIncTable({1, 2}, 1));
    writeTable(root + "/sub/deeper/c.db", autoIncTable({1}, 1));
    writeTable(root + "/.snapshot/hidden.db", autoIncTable({1}, 1));
    writeTable(root + "/.hidden.db", autoIncTable({1}, 1));
    writeTable(dir.file("elsewhere/outside.db"), autoIncTable({1}, 1));
    // The target is relative to the folder sub, so this link leads back to the root: a pass that
    // followed it would come round to the same folders again.
    link("..", root + "/sub/up");
    link(dir.file("elsewhere"), root + "/linked");
    link(root + "/a.db", root + "/alias.db");
    ASSERT_EQ(::mkfifo((root + "/pipe.db").c_str(), 0600), 0);
    link(root, dir.file("again"));

    // The root is given under its own name and through the link `again`. Three rows, and not six,
    // show that both names were recognised as one folder, and the rows carry the name given first.
    const cli_test::Run run = runTavrelc({"--check", "--recursive", root, dir.file("again")});
    EXPECT_EQ(run.exitStatus, 1u) << run.err;
    EXPECT_EQ(sortedLines(run.out), (std::vector<std::string>{
                                        root + "/a.db: OK (counter 1, highest 1)",
                                        root + "/sub/b.db: NEEDS REPAIR (counter 1, highest 2)",
                                        root + "/sub/deeper/c.db: OK (counter 1, highest 1)",
                                    }));
}

// A tree deeper than the descriptors a process may hold: no folder stays open while the pass is below
// it, and the rows keep their order (a folder's tables, then its subfolders).
TEST(LinuxConsoleProgram, ATreeDeeperThanTheDescriptorLimitIsCheckedToTheBottom) {
    const TempDir dir;
    writeTable(dir.file("top.db"), autoIncTable({1}, 1));
    // 1100 nested folders against a limit of 256 descriptors: a pass that kept one descriptor open
    // per level would run out long before it reached bottom.db.
    const FolderChain chain(dir.path().string(), "d", 1100);
    chain.writeFile("bottom.db", buildTable(autoIncTable({1, 2}, 1)));

    // Set once the tree is there and before the program starts, since a started process inherits
    // the limits of its parent. Being declared last, the object is also destroyed first, before
    // `chain` and `dir` are.
    const ScopedDescriptorLimit limit(256);
    const cli_test::Run run = runTavrelc({"--check", "--recursive", dir.path().string()});
    EXPECT_EQ(run.exitStatus, 1u) << run.err;
    // Compared unsorted, because the order is part of the test: the table at the top comes before
    // the one 1100 folders down. It also shows that the deepest path is printed in full.
    EXPECT_EQ(run.out, dir.file("top.db") + ": OK (counter 1, highest 1)\n" + chain.deepest() +
                           "/bottom.db: NEEDS REPAIR (counter 1, highest 2)\n");
}

// A table whose path is longer than PATH_MAX: listed, read, and its index found, whether the pass
// reaches it from above or is given its folder.
TEST(LinuxConsoleProgram, ATableDeeperThanPathMaxIsChecked) {
    const TempDir dir;
    // Each name stays below the 255 bytes Linux allows for one, but twenty of them with their
    // slashes make 20 * 251 = 5020 bytes, more than the 4096 of PATH_MAX. The ASSERT stops the
    // test if that ever fails to hold, as it would then prove nothing.
    const FolderChain chain(dir.path().string(), std::string(250, 'f'), 20);
    ASSERT_GT(chain.deepest().size(), std::size_t{PATH_MAX});
    TableSpec keyed = autoIncTable({}, 0);
    keyed.fields = {autoIncField("Id"), alphaField("Name", 10)};
    keyed.records = {{1, "a"}, {2, "b"}};
    keyed.counter = 1;
    keyed.keyFields = 1;
    // Both files are written through the chain, because their full paths are too long to be handed
    // to the system in one call. The index is in capitals while the table is not, so it too has to
    // be found whatever its case.
    chain.writeFile("deep.db", buildTable(keyed));
    chain.writeFile("DEEP.PX", buildPrimaryIndex(keyed));
    const std::string row = chain.deepest() + "/deep.db: NEEDS REPAIR (counter 1, highest 2)";

    const cli_test::Run fromAbove = runTavrelc({"--check", "--recursive", dir.path().string()});
    EXPECT_EQ(fromAbove.exitStatus, 1u) << fromAbove.err;
    EXPECT_EQ(fromAbove.out, row + "\n");
    // The folder itself is now the argument, so the program starts from a path that is already
    // over the limit. The row has the finding for the counter and no missing-index, which shows
    // that DEEP.PX was found down there.
    const cli_test::Run given = runTavrelc({"--health", chain.deepest()});
    EXPECT_EQ(given.exitStatus, 1u) << given.err;
    EXPECT_EQ(given.out, row +
                             "; counter-behind: the counter 1 is behind the highest value 2: the next insert "
                             "collides\n");
}

// A keyed table's index counts only when it can be read: a broken symbolic link or a pipe named like
// it is a missing index (and the pipe is not waited on); a link to a readable file is the index.
TEST(LinuxConsoleProgram, AnIndexCountsOnlyWhenItCanBeRead) {
    const TempDir dir;
    const std::string folder = dir.file("tables");
    makeFolder(folder);
    // The targets of the links lie in a folder of their own, outside the one that is checked, so
    // an index can be reached only through its link.
    makeFolder(dir.file("store"));
    TableSpec keyed = autoIncTable({}, 0);
    keyed.fields = {autoIncField("Id"), alphaField("Name", 10)};
    keyed.records = {{1, "a"}};
    keyed.counter = 1;
    keyed.keyFields = 1;
    // Five copies of one sound keyed table. They differ only in what stands under the name of
    // their index, so a warning in a row comes from the index alone.
    for (const char* name : {"zakazky", "piped", "linked", "plain", "locked"}) {
        writeTable(folder + "/" + name + ".db", keyed);
    }
    // gone.PX is not created anywhere, so this link has a name in the folder but nothing behind
    // it. A listing that went by names alone would take it for an index.
    link(dir.file("store/gone.PX"), folder + "/zakazky.PX");
    ASSERT_EQ(::mkfifo((folder + "/piped.PX").c_str(), 0600), 0);
    writeFile(dir.file("store/linked.PX"), buildPrimaryIndex(keyed));
    link(dir.file("store/linked.PX"), folder + "/linked.PX");
    writeFile(folder + "/PLAIN.PX", buildPrimaryIndex(keyed));
    writeFile(folder + "/locked.PX", buildPrimaryIndex(keyed));
    ASSERT_EQ(::chmod((folder + "/locked.PX").c_str(), 0), 0);

    // The finding names the index after the table with .PX added, also where something unreadable
    // of that very name is there.
    const auto missing = [&](const std::string& name) {
        return folder + "/" + name +
               ".db: WARNING (counter 1, highest 1); missing-index: a keyed table without its "
               "primary index " +
               name + ".PX";
    };
    const auto sound = [&](const std::string& name) {
        return folder + "/" + name + ".db: OK (counter 1, highest 1)";
    };
    // Root reads a file whatever its permissions say.
    std::vector<std::string> expected = {sound("linked"),
                                         ::geteuid() == 0 ? sound("locked") : missing("locked"),
                                         missing("piped"), sound("plain"), missing("zakazky")};
    // Only the output is sorted, so `expected` has to be listed in sorted order already: linked,
    // locked, piped, plain, zakazky.
    const cli_test::Run run = runTavrelc({"--health", folder});
    EXPECT_EQ(sortedLines(run.out), expected) << run.err;
}

// Names are bytes: one that is no UTF-8 is shown as it is in text, as U+FFFD in JSON (which must be
// UTF-8); a line break or an escape in a name never breaks a row's line or reaches the terminal.
TEST(LinuxConsoleProgram, OddNamesKeepEveryRowOnOneLineAndJsonValid) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    // The byte E9 announces a UTF-8 sequence of three bytes, but a full stop follows it, so this
    // name is no valid UTF-8.
    writeTable(dir.file("caf\xE9.db"), autoIncTable({1}, 1));
    writeTable(dir.file("two\nlines.db"), autoIncTable({1}, 1));
    writeTable(dir.file("esc\x1b[2J.db"), autoIncTable({1}, 1));
    // The literal is split after \x9F because a hex escape takes in all the hex digits that
    // follow, and the 'e' is one. Other literals in these tests are split for the same reason.
    writeTable(dir.file("Gr\xC3\xBC\xC3\x9F"
                        "e \"quoted\".db"),
               autoIncTable({1}, 1));

    // In text the line break becomes a space and the escape character a '?', while the bytes that
    // are no control characters, the lone E9 among them, come through unchanged.
    const cli_test::Run text = runTavrelc({"--check", folder});
    EXPECT_EQ(sortedLines(text.out), (std::vector<std::string>{
                                         folder + "/Gr\xC3\xBC\xC3\x9F"
                                                  "e \"quoted\".db: OK (counter 1, highest 1)",
                                         folder + "/caf\xE9.db: OK (counter 1, highest 1)",
                                         folder + "/esc?[2J.db: OK (counter 1, highest 1)",
                                         folder + "/two lines.db: OK (counter 1, highest 1)",
                                     }));
    const cli_test::Run json = runTavrelc({"--check", "--json", folder});
    std::vector<std::string> paths;
    for (const std::string& line : sortedLines(json.out)) {
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(line);
        ASSERT_TRUE(parsed) << line;
        paths.push_back(parsed->object().at("path").string());
    }
    // Sorted again after parsing: the lines were sorted with their escapes in them, and an escape
    // can sort differently from the character it stands for. The parsed names hold the real line
    // break and escape character, and EF BF BD, the UTF-8 form of U+FFFD, in place of the lone E9.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{
                         folder + "/Gr\xC3\xBC\xC3\x9F"
                                  "e \"quoted\".db",
                         folder + "/caf\xEF\xBF\xBD.db",
                         folder + "/esc\x1b[2J.db",
                         folder + "/two\nlines.db",
                     }));
}

// Password files as on Windows: Windows-1252 bytes, and UTF-8 (with or without a byte-order mark)
// also tried converted. The prompt: on a terminal, without echo; never with --no-prompt.
TEST(LinuxConsoleProgram, PasswordsComeFromFilesAndFromATerminal) {
    const TempDir dir;
    const std::string tables = dir.file("tables");
    makeFolder(tables);
    // The password is stored as Windows-1252 bytes, with FC and DF for the two letters outside
    // ASCII. A UTF-8 file or terminal sends two bytes for each of them, so those passwords open
    // the table only after conversion.
    writeTable(tables + "/secret.db", autoIncTable({1, 2}, 1,
                                                   "Gr\xFC\xDF"
                                                   "e"));
    const std::string ok = tables + "/secret.db: NEEDS REPAIR (counter 1, highest 2)\n";
    // Two expected error rows, each taken from the engine: one for a table opened with no
    // password, one for a table opened with a password that does not fit.
    const std::string refused = tables + "/secret.db: ERROR: " + engineError(tables + "/secret.db") + "\n";
    const std::string wrong =
        tables + "/secret.db: ERROR: " + engineError(tables + "/secret.db", {"wrong"}) + "\n";
    struct FileCase {
        std::string bytes;
        std::string row;
    };
    // In order: the right password on the second line, after one that fails; UTF-8 with a
    // byte-order mark and a CR LF line end, neither of which may become part of the password;
    // UTF-8 with no mark and no line end at all; and a file with only a wrong password.
    const FileCase files[] = {
        {"wrong\nGr\xFC\xDF"
         "e\n",
         ok},
        {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
         "e\r\n",
         ok},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         ok},
        {"wrong\n", wrong},
    };
    for (const FileCase& file : files) {
        SCOPED_TRACE(file.bytes);
        const std::string path = dir.file("passwords.txt");
        writeFile(path, Bytes(file.bytes.begin(), file.bytes.end()));
        EXPECT_EQ(runTavrelc({"--check", "--password-file", path, tables}).out, file.row);
    }

    // Input and standard error are both on the terminal, which the prompt needs. The answer is
    // typed as UTF-8, although the table's password is in Windows-1252.
    cli_test::Streams terminal;
    terminal.inFromConsole = true;
    terminal.errToConsole = true;
    terminal.typed =
        "Gr\xC3\xBC\xC3\x9F"
        "e\n";
    const cli_test::Run asked = runTavrelc({"--check", tables}, terminal);
    EXPECT_EQ(asked.out, ok);
    EXPECT_NE(asked.terminal.find("Password for " + tables + "/secret.db: "), std::string::npos)
        << asked.terminal;
    // The search is for the first letters of the answer, so even a partial echo is noticed.
    EXPECT_EQ(asked.terminal.find("Gr\xC3\xBC"), std::string::npos) << "the answer was echoed";

    // The same terminal with the same answer at hand, so only --no-prompt can be the reason that
    // no question appears. The row is then the one of a table opened without a password.
    const cli_test::Run notAsked = runTavrelc({"--check", "--no-prompt", tables}, terminal);
    EXPECT_EQ(notAsked.out, refused);
    EXPECT_EQ(notAsked.terminal.find("Password for"), std::string::npos);
}

// Standard input on a terminal but standard error into a file (a script's log): nobody would see the
// question, so none is asked; the table gets its error row. A line is typed again and again, unasked,
// so that a program that asked anyway gets an empty answer instead of waiting for ever.
TEST(LinuxConsolePrompt, NoQuestionWhenOnlyStandardInputIsATerminal) {
    const TempDir dir;
    const std::string tables = dir.file("tables");
    makeFolder(tables);
    writeTable(tables + "/secret.db", autoIncTable({1, 2}, 1, "pass"));
    cli_test::Streams inputOnly;
    inputOnly.inFromConsole = true;
    inputOnly.typed = "\n";
    inputOnly.typeUnasked = true;
    const cli_test::Run run = runTavrelc({"--check", tables}, inputOnly);
    // The table that could not be opened counts as an error, hence 2 and not 1, although its
    // counter is behind as well: without the password the program cannot tell.
    EXPECT_EQ(run.exitStatus, 2u);
    EXPECT_EQ(run.out, tables + "/secret.db: ERROR: " + engineError(tables + "/secret.db") + "\n");
    EXPECT_EQ(undated(run.err), "1 table: 0 OK, 0 fixed, 0 need repair, 1 error\n");
    EXPECT_EQ(run.terminal.find("Password for"), std::string::npos) << run.terminal;
}

// A report that cannot be written ends the run with exit status 2 and says which row was lost.
TEST(LinuxConsoleProgram, AReportThatCannotBeWrittenEndsTheRun) {
    const TempDir dir;
    writeTable(dir.file("a.db"), autoIncTable({1}, 1));
    cli_test::Streams full;
    // /dev/full is a Linux device on which a write fails as on a full disk. With the closed pipe a
    // write raises SIGPIPE, whose default action ends the process, so the message and exit status
    // 2 can be had only if the program does not die of the signal.
    full.outTo = "/dev/full";
    cli_test::Streams closedPipe;
    closedPipe.outToClosedPipe = true;
    const std::pair<cli_test::Streams, std::string> cases[] = {
        {full, "Cannot write the report: No space left on device\n"},
        {closedPipe, "Cannot write the report: Broken pipe\n"},
    };
    for (const auto& [streams, message] : cases) {
        SCOPED_TRACE(message);
        const cli_test::Run run = runTavrelc({"--check", dir.path().string()}, streams);
        // 2 although the only table is sound: the status tells of the lost report, not of the
        // table.
        EXPECT_EQ(run.exitStatus, 2u);
        // The reason, the lost row, then the summary (dated: standard error is a file).
        const std::string lost =
            message + "Row not written: " + dir.file("a.db") + ": OK (counter 1, highest 1)\n";
        // An ASSERT, because the next line cuts this many characters off the front, and substr
        // throws when the text is shorter. The summary that remains still counts the table as OK.
        ASSERT_EQ(run.err.substr(0, lost.size()), lost);
        EXPECT_EQ(undated(run.err.substr(lost.size())), "1 table: 1 OK, 0 fixed, 0 need repair, 0 errors\n");
    }
}

// Every table of the corpus of real tables through --check: its counter and highest value as the
// manifest has them.
TEST(LinuxConsoleProgram, ChecksTheCorpusAsTheManifestSays) {
    const auto corpus = corpusDir();
    if (!corpus) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const std::vector<CorpusTable> tables = readCorpusManifest(*corpus);
    const TempDir dir;
    // The password 123 and a line end, written as bytes; it is offered to the protected tables of
    // the corpus.
    writeFile(dir.file("passwords.txt"), {'1', '2', '3', '\n'});
    // The exit status is not checked, since it depends on which tables the corpus holds; the rows
    // below are compared one by one instead.
    const cli_test::Run run = runTavrelc(
        {"--check", "--json", "--recursive", "--password-file", dir.file("passwords.txt"), *corpus});
    std::map<std::string, cli_test::JsonObject> rows;
    for (const std::string& line : sortedLines(run.out)) {
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(line);
        ASSERT_TRUE(parsed) << line;
        rows[parsed->object().at("path").string()] = parsed->object();
    }
    // Checked before the loop, which looks only for the manifest's tables: a table the program
    // reports but the manifest does not have would otherwise go unnoticed.
    EXPECT_EQ(rows.size(), tables.size()) << run.out;
    for (const CorpusTable& table : tables) {
        SCOPED_TRACE(table.file);
        const auto row = rows.find(corpusPath(*corpus, table.file));
        ASSERT_NE(row, rows.end());
        const cli_test::JsonObject& fields = row->second;
        // A table without an auto-increment field has nothing to compare: it is OK and its counter
        // is null in JSON, not 0.
        if (!table.autoInc) {
            EXPECT_EQ(fields.at("status").string(), "OK");
            EXPECT_TRUE(fields.at("counter").isNull());
            continue;
        }
        // An auto-increment field for which the manifest has no highest value is expected to be
        // reported as 0. The status then follows from the two figures: counter 5 with highest 7
        // needs repair, counter 7 with highest 7 does not.
        const long highest = table.autoInc->highest.value_or(0);
        EXPECT_EQ(fields.at("counter").number(), static_cast<double>(table.counter));
        EXPECT_EQ(fields.at("highest").number(), static_cast<double>(highest));
        EXPECT_EQ(fields.at("status").string(), table.counter < highest ? "NEEDS REPAIR" : "OK");
    }
}

}  // namespace

namespace {

// --locks: the rows of the folder's lock files only, in text, CSV and JSON (the "lock" object), with
// a net file from another folder beside the lock file; the table beside them is not read.
TEST(LinuxConsoleProgram, LocksShowsOnlyTheLockRowsInEveryFormat) {
    const auto family = corpusFamilyDir();
    if (!family) {
        TAVREL_SKIP_OR_FAIL(noCorpusFamilyReason());
    }
    const TempDir dir;
    const std::string folder = dir.path().string();
    // A file the engine would refuse. If --locks read it, there would be an ERROR row and exit
    // status 2; the status 1 expected below comes from the lock file's warning alone.
    writeFile(dir.file("junk.db"), Bytes(3000, 0x41));
    // The two files come from different folders of the corpus, so their stamps do not agree,
    // f06aa103 against 99247b73, and that is what the finding reports. The net file keeps a name
    // in small letters to show that it is recognised in any case.
    writeFile(dir.file("PDOXUSRS.LCK"), readFile(corpusPath(*family, "projectregister/banco/PDOXUSRS.LCK")));
    writeFile(dir.file("pdoxusrs.net"), readFile(corpusPath(*family, "locadoracd/Pdoxusrs.net")));
    const Bytes junkBefore = readFile(dir.file("junk.db"));
    const std::string p = folder + "/";
    const std::string foreign =
        "lock-foreign-net: PDOXUSRS.LCK was made under the net file of C:\\ (stamp f06aa103), not under the "
        "PDOXUSRS.NET beside it (stamp 99247b73): the application refuses the folder as controlled by "
        "another "
        ".NET file; close every program that uses the folder, then delete PDOXUSRS.LCK and PARADOX.LCK "
        "(Tavrel deletes nothing)";

    const cli_test::Run text = runTavrelc({"--locks", folder});
    EXPECT_EQ(text.exitStatus, 1u) << text.err;
    // Compared unsorted, so the lock file's row must come before that of the net file. The finding
    // is attached to the lock file; the net file itself stays OK.
    EXPECT_EQ(text.out,
              p + "PDOXUSRS.LCK: WARNING (net directory C:\\, stamp f06aa103, tables PARADOX, DB_CLI~1); " +
                  foreign + "\n" + p + "pdoxusrs.net: OK (stamp 99247b73, users admin)\n");
    EXPECT_EQ(undated(text.err),
              "0 tables and 2 lock files: 1 OK, 0 fixed, 0 need repair, 0 errors, 1 warning\n");

    // Lock files have no counter and no highest value, so those two fields are empty and the
    // details stand in the message, quoted for their commas. The comma at the end of the net
    // file's row precedes its empty findings.
    const cli_test::Run csv = runTavrelc({"--locks", "--csv", folder});
    EXPECT_EQ(csv.out, "path,status,counter,highest,message,findings\n" + p +
                           "PDOXUSRS.LCK,WARNING,,,\"net directory C:\\, stamp f06aa103, tables PARADOX, "
                           "DB_CLI~1\"," +
                           "\"" + foreign + "\"\n" + p +
                           "pdoxusrs.net,OK,,,\"stamp 99247b73, users admin\",\n");

    const cli_test::Run json = runTavrelc({"--locks", "--json", folder});
    std::vector<cli_test::JsonObject> rows;
    for (const std::string& line : sortedLines(json.out)) {
        const std::optional<cli_test::JsonValue> parsed = cli_test::parseJson(line);
        ASSERT_TRUE(parsed) << line;
        rows.push_back(parsed->object());
    }
    // An ASSERT, as both rows are used by index below. The lock file is the first after sorting
    // because the paths differ from the 'P' on, and a capital sorts before a small letter.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("kind").string(), "lock");
    // The lock file has a net directory and tables but no users, the net file users but no net
    // directory. What does not apply is left out of the object, not given as an empty value, which
    // is why the tests count the key.
    const cli_test::JsonObject& lck = rows[0].at("lock").object();
    EXPECT_EQ(lck.at("file").string(), "PDOXUSRS.LCK");
    EXPECT_EQ(lck.at("netDir").string(), "C:\\");
    EXPECT_EQ(lck.at("stamp").string(), "f06aa103");
    ASSERT_EQ(lck.at("tables").array().size(), 2u);
    EXPECT_EQ(lck.at("tables").array()[1].string(), "DB_CLI~1");
    EXPECT_EQ(lck.count("users"), 0u);
    const cli_test::JsonObject& finding = rows[0].at("findings").array().at(0).object();
    EXPECT_EQ(finding.at("code").string(), "lock-foreign-net");
    EXPECT_EQ(finding.at("lockStamp").string(), "f06aa103");
    EXPECT_EQ(finding.at("netStamp").string(), "99247b73");
    EXPECT_EQ(finding.at("netDir").string(), "C:\\");
    const cli_test::JsonObject& net = rows[1].at("lock").object();
    // The object names the kind of file in capitals, while the path of the row keeps the name as
    // it is on disk, pdoxusrs.net.
    EXPECT_EQ(net.at("file").string(), "PDOXUSRS.NET");
    EXPECT_EQ(net.at("stamp").string(), "99247b73");
    ASSERT_EQ(net.at("users").array().size(), 1u);
    EXPECT_EQ(net.at("users").array()[0].string(), "admin");
    EXPECT_EQ(net.count("netDir"), 0u);

    // --health: the table's row first, then the same lock rows; a table row's kind is "table".
    const cli_test::Run health = runTavrelc({"--health", "--json", folder});
    const std::vector<std::string> lines = sortedLines(health.out);
    ASSERT_EQ(lines.size(), 3u);
    // Found at position 0 of the unsorted output, so the table's row comes before the lock rows.
    // junk.db is read this time, and the last check shows that its bytes are unchanged after all
    // the runs.
    EXPECT_EQ(health.out.find("{\"path\":\"" + p + "junk.db\""), 0u) << health.out;
    EXPECT_NE(health.out.find("\"kind\":\"lock\""), std::string::npos);
    EXPECT_EQ(readFile(dir.file("junk.db")), junkBefore);
}

}  // namespace
