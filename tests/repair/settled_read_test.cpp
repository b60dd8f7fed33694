// Read-only checks of a table that is written meanwhile: when a read is trusted (scripted reads), and
// the pass's rows while a writer thread inserts into a table in either write order, also adding blocks.
#include "repair/settled_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "recording_report.h"
#include "repair/folder_scan.h"
#include "table_builder.h"
#include "table_writer.h"
#include "test_env.h"
#include "vcl/data/table.h"

namespace repair_test {
namespace {

using namespace std::chrono_literals;
using repair::Outcome;
using repair::ReadAttempt;
// ---- When a read is trusted

constexpr std::int64_t kQuietNs = 30'000'000;  // the fast rules' quiet: 30 ms
constexpr std::int64_t kJustWritten = 0;

// Fast rules, so that a table that never settles is given up on quickly.
repair::SettleRules FastRules() {
    repair::SettleRules rules;
    rules.quiet = std::chrono::nanoseconds(kQuietNs);
    rules.budget = 80ms;
    rules.firstPause = 1ms;
    rules.maxPause = 5ms;
    return rules;
}

ReadAttempt Read(Outcome outcome, bool stable, std::int64_t quietNs) {
    ReadAttempt read;
    read.result.emplace();
    read.result->outcome = outcome;
    read.result->counter = outcome == Outcome::NeedsRepair ? 3 : 5;
    read.result->highest = 5;
    read.stable = stable;
    read.quietNs = quietNs;
    return read;
}

ReadAttempt Failed(const std::string& text, bool stable, std::int64_t quietNs) {
    ReadAttempt read;
    read.error = std::make_exception_ptr(std::runtime_error(text));
    read.stable = stable;
    read.quietNs = quietNs;
    return read;
}

struct Script {
    std::vector<ReadAttempt> reads;  // the last one repeats
    std::size_t made = 0;
    ReadAttempt operator()() { return reads[std::min(made++, reads.size() - 1)]; }
};

TEST(SettledReadTest, AFindingCountsOnlyFromAStableReadOfATableAtRest) {
    struct Case {
        const char* name;
        std::vector<ReadAttempt> reads;
        Outcome outcome;        // of the row
        std::size_t readsMade;  // how many reads it took (at least, for a table that never settles)
        bool changing;          // the row says the table changed during every read
    };
    const std::vector<Case> cases = {
        {"nothing to report is taken at once, even from a read during which the file changed",
         {Read(Outcome::Ok, false, kJustWritten)},
         Outcome::Ok,
         1,
         false},
        {"a finding of a stable read of a file at rest is taken at once",
         {Read(Outcome::NeedsRepair, true, kQuietNs)},
         Outcome::NeedsRepair,
         1,
         false},
        {"a finding of a file written just before is read again once the file is at rest",
         {Read(Outcome::NeedsRepair, true, kJustWritten), Read(Outcome::NeedsRepair, true, kQuietNs)},
         Outcome::NeedsRepair,
         2,
         false},
        {"a finding that is gone at rest was a writer's half-done insert",
         {Read(Outcome::NeedsRepair, true, kJustWritten), Read(Outcome::Ok, true, kQuietNs)},
         Outcome::Ok,
         2,
         false},
        {"a finding of a read during which the file changed counts for nothing, even at rest",
         {Read(Outcome::Warning, false, kQuietNs), Read(Outcome::Ok, true, kJustWritten)},
         Outcome::Ok,
         2,
         false},
        {"a table that changes during every read",
         {Read(Outcome::NeedsRepair, false, kJustWritten)},
         Outcome::Warning,
         2,
         true},
        {"a table written again before it comes to rest, every time",
         {Read(Outcome::NeedsRepair, true, kJustWritten)},
         Outcome::Warning,
         2,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script{c.reads};
        const auto start = std::chrono::steady_clock::now();
        const repair::TableResult result = repair::SettledRead(std::ref(script), FastRules());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.changing) {
            EXPECT_GE(script.made, c.readsMade);
            EXPECT_GE(took, 80ms) << "the whole budget";
            EXPECT_EQ(result.counter, std::nullopt);
            EXPECT_EQ(result.highest, std::nullopt);
            ASSERT_EQ(result.findings.size(), 1u);
            EXPECT_EQ(result.findings[0].code, "changing");
            EXPECT_EQ(result.findings[0].text,
                      "the table changed while it was read; check it again when the application is idle");
        } else {
            EXPECT_EQ(script.made, c.readsMade) << "no read more than needed";
            EXPECT_TRUE(result.findings.empty());
            if (c.readsMade == 2 && !c.reads[0].stable) {
                EXPECT_LT(took, 30ms) << "a file that changed is read again after a short pause";
            } else if (c.readsMade == 2) {
                EXPECT_GE(took, 30ms) << "the second read waits until the file is at rest";
            }
        }
    }
}

TEST(SettledReadTest, AnErrorCountsOnlyFromATableAtRest) {
    {
        // Met on a table just written: the next read, at rest, does not meet it.
        Script script{
            {Failed("block 9 links to block 10, but the file holds only 9 blocks", true, kJustWritten),
             Read(Outcome::Ok, true, kQuietNs)}};
        EXPECT_EQ(repair::SettledRead(std::ref(script), FastRules()).outcome, Outcome::Ok);
        EXPECT_EQ(script.made, 2u);
    }
    {
        // At rest it holds, and is raised as the read raised it.
        Script script{{Failed("not a Paradox table", true, kJustWritten),
                       Failed("not a Paradox table", true, kQuietNs)}};
        try {
            repair::SettledRead(std::ref(script), FastRules());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "not a Paradox table");
        }
        EXPECT_EQ(script.made, 2u);
    }
    {
        // Errors of reads during which the file changed: the table is changing, not damaged.
        Script script{{Failed("block 3 is damaged", false, kQuietNs)}};
        const repair::TableResult result = repair::SettledRead(std::ref(script), FastRules());
        EXPECT_EQ(result.outcome, Outcome::Warning);
        EXPECT_EQ(result.findings.at(0).code, "changing");
    }
}

// ---- The pass while a writer inserts

struct Writing {
    const char* name;
    tavrel_test::WriteOrder order;
    std::uint8_t nameWidth;  // the record's other field: wide records fill blocks fast, so the file grows
    int insertsPerSecond;
    int runs;       // per mode
    bool mostlyOk;  // at least 90% of the rows OK
};

TEST(SettledReadTest, NoFalseFindingWhileAWriterInserts) {
    const std::vector<Writing> cases = {
        {"counter first, 5000 inserts a second", tavrel_test::WriteOrder::CounterFirst, 40, 5000, 3, false},
        {"record first, 5000 inserts a second", tavrel_test::WriteOrder::RecordFirst, 40, 5000, 3, false},
        {"record first, a new block every other insert", tavrel_test::WriteOrder::RecordFirst, 255, 5000, 3,
         false},
        {"counter first, 20 inserts a second", tavrel_test::WriteOrder::CounterFirst, 40, 20, 10, true},
        {"record first, 20 inserts a second", tavrel_test::WriteOrder::RecordFirst, 40, 20, 10, true},
        {"record first, a new block every other insert, 20 a second", tavrel_test::WriteOrder::RecordFirst,
         255, 20, 10, true},
    };
    for (const Writing& writing : cases) {
        SCOPED_TRACE(writing.name);
        tavrel_test::TempDir dir;
        const std::string path = dir.file("LIVE.DB");
        // About 4 MiB, so that a read takes a while.
        const tavrel_test::WriterLayout layout = tavrel_test::writeInsertableTable(
            path, writing.nameWidth, writing.nameWidth > 100 ? 15'000 : 90'000);
        vcl::TTable table;
        int ok = 0;
        int rows = 0;
        std::vector<std::chrono::steady_clock::duration> times;
        {
            tavrel_test::WriterThread writer(path, layout, writing.order, writing.insertsPerSecond);
            // Reads only while the writer is at work.
            ASSERT_TRUE(writer.waitFor(layout.counter + 1));
            for (int run = 0; run < writing.runs; ++run) {
                // Slow writers are met at every point between two inserts.
                std::this_thread::sleep_for(std::chrono::milliseconds(run * 17 % 50));
                for (const auto mode :
                     {repair::ScanOptions::Mode::Check, repair::ScanOptions::Mode::Health}) {
                    RecordingReport report;
                    repair::ScanOptions options;
                    options.mode = mode;
                    options.errors = repair::ScanOptions::Errors::Record;
                    const auto start = std::chrono::steady_clock::now();
                    repair::ScanFolder(tavrel_test::nativePath(dir.path().string()), report, table, options);
                    times.push_back(std::chrono::steady_clock::now() - start);
                    ASSERT_EQ(report.results.size(), 1u);
                    const repair::TableResult& result = report.results[0];
                    ++rows;
                    if (result.outcome == Outcome::Ok) {
                        ++ok;
                        EXPECT_TRUE(result.findings.empty());
                        EXPECT_GE(*result.counter, *result.highest);
                        continue;
                    }
                    // Never a fault the table at rest does not have: only the row that says it changed.
                    EXPECT_EQ(result.outcome, Outcome::Warning) << repair::StatusColumn(result);
                    ASSERT_EQ(result.findings.size(), 1u) << repair::StatusColumn(result);
                    EXPECT_EQ(result.findings[0].code, "changing") << result.findings[0].text;
                }
            }
            const std::int32_t last = writer.stop();
            EXPECT_FALSE(writer.failed());
            EXPECT_GT(last, layout.counter + writing.runs / 4)
                << "the writer inserted while the table was read";
            // At rest the table is sound and read as it is.
            RecordingReport report;
            repair::ScanOptions options;
            options.mode = repair::ScanOptions::Mode::Health;
            repair::ScanFolder(tavrel_test::nativePath(dir.path().string()), report, table, options);
            ASSERT_EQ(report.results.size(), 1u);
            EXPECT_EQ(report.results[0].outcome, Outcome::Ok) << repair::StatusColumn(report.results[0]);
            EXPECT_EQ(report.results[0].counter, last);
            EXPECT_EQ(report.results[0].highest, last);
        }
        // Where a read takes a good part of the time between two inserts (an emulated processor), most
        // reads overlap an insert and are read again: then only the absence of false findings counts.
        std::sort(times.begin(), times.end());
        const auto typical = times[times.size() / 2];
        if (writing.mostlyOk && typical * 4 * writing.insertsPerSecond < std::chrono::seconds(1)) {
            EXPECT_GE(ok * 10, rows * 9) << ok << " of " << rows << " rows OK";
        }
        std::printf("%s: %d of %d rows OK\n", writing.name, ok, rows);
    }
}

}  // namespace
}  // namespace repair_test
