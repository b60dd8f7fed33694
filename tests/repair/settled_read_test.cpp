// Read-only checks of a table that is written meanwhile: when a read is trusted (scripted reads), and
// the pass's rows while a writer thread inserts into a table in either write order, also adding blocks.
#include "repair/settled_read.h"

#include <gtest/gtest.h>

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
#include "vcl/table.h"

namespace repair_test {
namespace {

using namespace std::chrono_literals;
using repair::Outcome;
using repair::ReadAttempt;

// ---- When a read is trusted

paradox::TableState StateWithCounter(std::int32_t counter) {
    paradox::TableState state;
    state.header[0x49] = static_cast<std::uint8_t>(counter);
    return state;
}

ReadAttempt Read(Outcome outcome, std::int32_t counter, std::int32_t highest, bool quiet = false) {
    ReadAttempt read;
    read.kind = ReadAttempt::Kind::Read;
    read.result.outcome = outcome;
    read.result.counter = counter;
    read.result.highest = highest;
    read.state = StateWithCounter(counter);
    read.hasState = true;
    read.quiet = quiet;
    return read;
}

ReadAttempt Changed() {
    return ReadAttempt{};
}

ReadAttempt Failed(const std::string& text) {
    ReadAttempt read;
    read.kind = ReadAttempt::Kind::Failed;
    read.error = std::make_exception_ptr(std::runtime_error(text));
    read.errorText = text;
    return read;
}

// Fast rules, so that a table that never settles is given up on quickly.
repair::SettleRules FastRules() {
    repair::SettleRules rules;
    rules.budget = 50ms;
    rules.firstPause = 1ms;
    rules.maxPause = 5ms;
    return rules;
}

struct Script {
    std::vector<ReadAttempt> reads;  // the last one repeats
    std::size_t made = 0;
    ReadAttempt operator()() { return reads[std::min(made++, reads.size() - 1)]; }
};

TEST(SettledReadTest, WhichReadsAreTrusted) {
    struct Case {
        const char* name;
        std::vector<ReadAttempt> reads;
        Outcome outcome;         // of the row
        std::size_t reads_made;  // how many reads it took (at least)
        bool changing;           // the row says the table changed during every read
    };
    const std::vector<Case> cases = {
        {"nothing to report needs no second read", {Read(Outcome::Ok, 5, 5)}, Outcome::Ok, 1, false},
        {"a finding on a quiet file needs no second read",
         {Read(Outcome::NeedsRepair, 3, 5, true)},
         Outcome::NeedsRepair,
         1,
         false},
        {"a finding is trusted when the next read repeats it",
         {Read(Outcome::NeedsRepair, 3, 5), Read(Outcome::NeedsRepair, 3, 5)},
         Outcome::NeedsRepair,
         2,
         false},
        {"a finding the next read does not repeat is a writer's half-done insert",
         {Read(Outcome::NeedsRepair, 4, 5), Read(Outcome::Ok, 5, 5)},
         Outcome::Ok,
         2,
         false},
        {"a finding with another state next time is not confirmed",
         {Read(Outcome::NeedsRepair, 3, 5), Read(Outcome::NeedsRepair, 4, 6), Read(Outcome::Ok, 6, 6)},
         Outcome::Ok,
         3,
         false},
        {"a read during which the file changed counts for nothing",
         {Read(Outcome::NeedsRepair, 3, 5), Changed(), Read(Outcome::NeedsRepair, 3, 5),
          Read(Outcome::Ok, 5, 5)},
         Outcome::Ok,
         4,
         false},
        {"a table that changes during every read", {Changed()}, Outcome::Warning, 2, true},
        {"findings that never repeat are never reported",
         {Read(Outcome::NeedsRepair, 1, 5), Read(Outcome::NeedsRepair, 2, 5),
          Read(Outcome::NeedsRepair, 3, 5), Read(Outcome::NeedsRepair, 4, 5), Changed()},
         Outcome::Warning,
         5,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script{c.reads};
        const repair::TableResult result = repair::SettledRead(std::ref(script), FastRules());
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_GE(script.made, c.reads_made);
        if (c.changing) {
            EXPECT_EQ(result.counter, std::nullopt);
            EXPECT_EQ(result.highest, std::nullopt);
            ASSERT_EQ(result.findings.size(), 1u);
            EXPECT_EQ(result.findings[0].code, "changing");
            EXPECT_EQ(result.findings[0].text,
                      "the table changed while it was read; check it again when the application is idle");
        } else {
            EXPECT_EQ(script.made, c.reads_made) << "no read more than needed";
            EXPECT_TRUE(result.findings.empty());
        }
    }
}

TEST(SettledReadTest, AnErrorCountsOnlyWhenTheNextReadMeetsItToo) {
    {
        Script script{
            {Failed("block 9 links to block 10, but the file holds only 9 blocks"), Read(Outcome::Ok, 5, 5)}};
        EXPECT_EQ(repair::SettledRead(std::ref(script), FastRules()).outcome, Outcome::Ok);
    }
    {
        Script script{{Failed("not a Paradox table")}};
        EXPECT_THROW(
            {
                try {
                    repair::SettledRead(std::ref(script), FastRules());
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), "not a Paradox table");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_EQ(script.made, 2u);
    }
    {
        // Errors that differ every time: the table is changing, not damaged.
        std::size_t made = 0;
        const auto read = [&] { return Failed("block " + std::to_string(++made) + " is damaged"); };
        const repair::TableResult result = repair::SettledRead(read, FastRules());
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
        {"counter first, 20 inserts a second", tavrel_test::WriteOrder::CounterFirst, 40, 20, 20, true},
        {"record first, 20 inserts a second", tavrel_test::WriteOrder::RecordFirst, 40, 20, 20, true},
        {"record first, a new block every other insert, 20 a second", tavrel_test::WriteOrder::RecordFirst,
         255, 20, 20, true},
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
                    repair::ScanFolder(tavrel_test::nativePath(dir.path().string()), report, table, options);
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
        if (writing.mostlyOk) {
            EXPECT_GE(ok * 10, rows * 9) << ok << " of " << rows << " rows OK";
        }
        std::printf("%s: %d of %d rows OK\n", writing.name, ok, rows);
    }
}

}  // namespace
}  // namespace repair_test
