// The pass on a POSIX file server, where what a listing showed may be something else by the time it is
// opened.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "posix_tree.h"
#include "recording_report.h"
#include "repair/folder_scan.h"
#include "table_builder.h"
#include "test_env.h"
#include "vcl/data/error_text.h"
#include "vcl/data/table.h"

namespace {

using namespace tavrel_test;

// Replaces the table `victim` with a pipe of the same name as soon as its row starts: after the
// listing showed a regular file, before the pass opens it.
class PipeSwappingReport : public repair_test::RecordingReport {
  public:
    PipeSwappingReport(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
    std::size_t RowStarted(const std::string& name) override {
        if (name == name_) {
            EXPECT_EQ(::unlink(path_.c_str()), 0);
            EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        }
        return RecordingReport::RowStarted(name);
    }

  private:
    std::string name_;
    std::string path_;
};

TEST(PosixFolderScan, ATableReplacedByAPipeAfterTheListingIsAnErrorNotAWait) {
    const TempDir dir;
    const std::string path = dir.file("x.db");
    TableSpec spec;
    spec.fields = {autoIncField("Id")};
    spec.records = {{1}, {2}};
    spec.counter = 2;
    writeTable(path, spec);
    PipeSwappingReport report("x.db", path);
    vcl::TTable table;
    repair::ScanOptions options;
    options.mode = repair::ScanOptions::Mode::Check;
    options.errors = repair::ScanOptions::Errors::Record;

    EXPECT_TRUE(
        returnsPromptly(path, [&] { repair::ScanFolder(dir.path().string(), report, table, options); }));
    // A check opens the table through the engine first (the counter comes from its header).
    const std::vector<repair_test::Row> expected = {
        {"x.db", "ERROR: " + vcl::ErrorBoxText("Cannot read table \"" + path + "\": not a regular file")}};
    EXPECT_EQ(report.rows, expected);
}

// A companion counts only as a regular file that opens for reading, found out when the check uses it:
// a keyed table's .PX that is a broken link or a pipe is missing (never damaged, never waited on), one
// that is a link to a sound index is read through it; a blob file that is a broken link is missing.
TEST(PosixFolderScan, ACompanionCountsOnlyWhereItOpensAsARegularFile) {
    enum class Put { BrokenLink, Pipe, LinkToIndex, Index };
    struct Case {
        const char* name;
        Put put;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"broken link", Put::BrokenLink, {"missing-index"}},
        {"pipe", Put::Pipe, {"missing-index"}},
        {"link to the index", Put::LinkToIndex, {}},
        {"the index itself", Put::Index, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        TableSpec spec;
        spec.fields = {autoIncField("Id"), alphaField("Name", 10)};
        spec.keyFields = 1;
        spec.records = {{1, "a"}, {2, "b"}, {3, "c"}};
        spec.counter = 3;
        writeTable(dir.file("orders.db"), spec);
        const std::string px = dir.file("ORDERS.PX");
        switch (c.put) {
            case Put::BrokenLink:
                ASSERT_EQ(::symlink(dir.file("gone.px").c_str(), px.c_str()), 0);
                break;
            case Put::Pipe:
                ASSERT_EQ(::mkfifo(px.c_str(), 0600), 0);
                break;
            case Put::LinkToIndex:
                writePrimaryIndex(dir.file("kept.bin"), spec);
                ASSERT_EQ(::symlink(dir.file("kept.bin").c_str(), px.c_str()), 0);
                break;
            case Put::Index:
                writePrimaryIndex(px, spec);
                break;
        }
        repair_test::RecordingReport report;
        vcl::TTable table;
        repair::ScanOptions options;
        options.mode = repair::ScanOptions::Mode::Health;
        options.errors = repair::ScanOptions::Errors::Record;
        options.settle.quiet = std::chrono::nanoseconds(0);
        options.settle.minReads = 1;
        ASSERT_TRUE(
            returnsPromptly(px, [&] { repair::ScanFolder(dir.path().string(), report, table, options); }));
        ASSERT_EQ(report.results.size(), 1u);
        std::vector<std::string> codes;
        for (const repair::Finding& finding : report.results[0].findings) {
            codes.push_back(finding.code);
        }
        EXPECT_EQ(codes, c.codes);
    }

    const TempDir dir;
    TableSpec memo;
    memo.fields = {autoIncField("Id"), blobField("Notes", fieldcode::Memo, 10)};
    memo.records = {{1, blank}};
    memo.counter = 1;
    writeTable(dir.file("notes.db"), memo);
    ASSERT_EQ(::symlink(dir.file("gone.mb").c_str(), dir.file("NOTES.MB").c_str()), 0);
    repair_test::RecordingReport report;
    vcl::TTable table;
    repair::ScanOptions options;
    options.mode = repair::ScanOptions::Mode::Health;
    options.errors = repair::ScanOptions::Errors::Record;
    repair::ScanFolder(dir.path().string(), report, table, options);
    ASSERT_EQ(report.results.size(), 1u);
    ASSERT_EQ(report.results[0].findings.size(), 1u);
    EXPECT_EQ(report.results[0].findings[0].code, "missing-blob-file");
}

}  // namespace
