// The read-only checks while an application inserts: a writer thread inserts into a table of about
// 40 MiB at a set rate, in either write order, also adding blocks, while `--check` and `--health` (the
// console program's pass, in this process) read it again and again. Every row must be OK or the
// WARNING `changing`; any other row is a false alarm, printed and counted, and fails the program. Prints
// per writer and mode how many rows were OK and how many said the table was changing.
//
//   live_bench [--runs 100] [--dir <folder>]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "repair/folder_scan.h"
#include "table_writer.h"
#include "vcl/data/table.h"

namespace {

using Clock = std::chrono::steady_clock;
using tavrel_test::WriteOrder;

// One load on the table. Width and rate together set how often a block is added: at 5000 inserts a
// second, width 40 gives about 54 new blocks a second and width 100 about 128; at 20 a second,
// width 100 gives one about every two seconds.
struct Writer {
    const char* name;
    WriteOrder order;
    std::uint8_t nameWidth;  // 40: a new block every 92 inserts; 100: every 39
    int insertsPerSecond;
};

class Rows final : public repair::ScanReport {
  public:
    // The value returned is the index the row will get, which holds only while each row finishes
    // before the next one starts; RowFinished ignores it and appends.
    std::size_t RowStarted(const std::string&) override { return results.size(); }
    void RowFinished(std::size_t, const repair::TableResult& result) override { results.push_back(result); }
    std::vector<repair::TableResult> results;
};

// Covers one writer in one mode. Each run adds to exactly one of the three counts, so they sum to
// the number of runs.
struct Tally {
    int ok = 0;
    int changing = 0;
    int false_alarms = 0;
    double ms = 0;
};

int benchMain(int argc, char** argv) {
    int runs = 100;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavrel-live-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails this test and ends in the usage error, as
        // an unknown argument does.
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::stoi(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else {
            throw std::invalid_argument("usage: live_bench [--runs N] [--dir FOLDER]");
        }
    }
    std::filesystem::create_directories(dir);
    const std::vector<Writer> writers = {
        {"counter first, 5000/s", WriteOrder::CounterFirst, 40, 5000},
        {"record first, 5000/s", WriteOrder::RecordFirst, 40, 5000},
        {"record first, growing, 5000/s", WriteOrder::RecordFirst, 100, 5000},
        {"counter first, 20/s", WriteOrder::CounterFirst, 40, 20},
        {"record first, 20/s", WriteOrder::RecordFirst, 40, 20},
        {"record first, growing, 20/s", WriteOrder::RecordFirst, 100, 20},
    };
    std::printf("live_bench: %d runs of each mode per writer, a table of about 40 MiB\n", runs);
    std::printf("%-32s %-9s %6s %9s %6s %10s\n", "writer", "mode", "OK", "changing", "false", "median ms");
    vcl::TTable table;
    int falseAlarms = 0;
    for (const Writer& writer : writers) {
        const std::filesystem::path folder = dir / "table";
        // Each writer starts from a new table, so blocks added under the previous one don't carry
        // over. Only the `table` subfolder is erased, with whatever it holds; the rest of `dir`
        // stays.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "LIVE.DB").string();
        // The wider records get fewer rows to keep the sizes alike: 900,000 at 92 a block and
        // 380,000 at 39 a block both come to roughly 9,750 blocks.
        const tavrel_test::WriterLayout layout = tavrel_test::writeInsertableTable(
            path, writer.nameWidth, writer.nameWidth > 40 ? 380'000 : 900'000);
        tavrel_test::WriterThread thread(path, layout, writer.order, writer.insertsPerSecond);
        // No pass is timed until the counter has moved past its built value, so the first runs
        // don't meet an idle table.
        if (!thread.waitFor(layout.counter + 1)) {
            throw std::runtime_error("the writer did not start");
        }
        // Both modes run under the same writer thread, so --health reads the table as it has grown
        // during the --check runs.
        for (const auto mode : {repair::ScanOptions::Mode::Check, repair::ScanOptions::Mode::Health}) {
            Tally tally;
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                Rows rows;
                repair::ScanOptions options;
                options.mode = mode;
                options.errors = repair::ScanOptions::Errors::Record;
                const auto start = Clock::now();
                repair::ScanFolder(folder.string(), rows, table, options);
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                // If the scan reported no row, at() throws and the program fails, so a pass that
                // found no table can't count as OK.
                const repair::TableResult& result = rows.results.at(0);
                // `changing` is accepted only as the sole finding; together with a second one the
                // row counts as a false alarm.
                if (result.outcome == repair::Outcome::Ok) {
                    ++tally.ok;
                } else if (result.outcome == repair::Outcome::Warning && result.findings.size() == 1 &&
                           result.findings[0].code == "changing") {
                    ++tally.changing;
                } else {
                    ++tally.false_alarms;
                    // Only the first finding's code is printed, so a row refused for having two
                    // findings may show just one of them.
                    std::printf("  false alarm: %s%s%s\n", repair::StatusColumn(result).c_str(),
                                result.findings.empty() ? "" : "; ",
                                result.findings.empty() ? "" : result.findings[0].code.c_str());
                }
            }
            // The median is read by position, so the times must be in order: with 100 runs it is
            // index 50, the 51st smallest.
            std::sort(times.begin(), times.end());
            std::printf("%-32s %-9s %6d %9d %6d %10.1f\n", writer.name,
                        mode == repair::ScanOptions::Mode::Check ? "--check" : "--health", tally.ok,
                        tally.changing, tally.false_alarms, times[times.size() / 2]);
            std::fflush(stdout);
            falseAlarms += tally.false_alarms;
        }
        // Without this, a writer that stalled or failed would leave a quiet table, and its OK rows
        // would prove nothing.
        if (thread.stop() <= layout.counter || thread.failed()) {
            throw std::runtime_error("the writer did not insert");
        }
    }
    std::filesystem::remove_all(dir / "table");
    return falseAlarms == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Errors and false alarms both exit with 1; the line on stderr tells an error apart.
    try {
        return benchMain(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "live_bench: %s\n", error.what());
        return 1;
    }
}
