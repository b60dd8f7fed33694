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

}  // namespace
