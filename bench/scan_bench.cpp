// The pass (repair::ScanFolder) over folders of many tables, against a bare loop over the same files in
// the same process: list them, open each, read it to the end once, close it; and the console program's
// run (cli::Run, in this process, its lines into a file), repairing and with --check, against the pass.
// Runs under Wine.
//
//   scan_bench [--counts 100,1000,10000] [--runs 5] [--dir <folder>] [--answers-only]
//
// Each folder holds `count` tables of mixed kinds and sizes, the same cycle of 100 tables repeated, so
// a pass that grows linearly costs the same per table in every folder. Every table with an
// auto-increment field holds its highest value in a middle block (where it has three or more), and 8
// of every 100 tables have a counter that lags 25 behind it; before each timed pass and console run
// those counters are set back, so that each run repairs (or with --check reports) the same tables; 10
// of every 100 hold values twice, far apart, which --health must report exactly.
// Each run proves its work: every row's status, counter and highest value must be the ones the table
// was built with, so a pass that trusted the counter or read only one end of a table fails. A pass or
// console run faster than the bare loop, which reads every file once and does nothing else, cannot
// be: such a figure is flagged and the program fails (except with --answers-only, the quick run ctest
// makes). Timings are warm (each loop and run once first); a folder prints the medians and their ratios.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_folders.h"
#include "cli/run.h"
#include "repair/folder_scan.h"
#include "vcl/data/handles.h"
#include "vcl/data/table.h"

namespace {

using namespace tavrel_bench;
using Clock = std::chrono::steady_clock;

// A run that reads every table against the bare loop, which reads each once and does nothing else;
// below this (5% of noise), the figure cannot be true.
constexpr double kImpossibleRatio = 0.95;

class Rows final : public repair::ScanReport {
  public:
    std::size_t RowStarted(const std::string&) override { return rows.size(); }
    void RowFinished(std::size_t, const repair::TableResult& result) override {
        rows.push_back({result.path, repair::StatusColumn(result), result.counter, result.highest, ""});
    }

    std::vector<RowFigures> rows;
};

// The pass, timed (repairing: the window's pass); checks every row.
double timePass(const Folder& folder, vcl::TTable& table) {
    resetLaggingCounters(folder);
    Rows rows;
    const auto start = Clock::now();
    repair::ScanFolder(folder.path, rows, table);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    checkRows(folder, repair::ScanOptions::Mode::Repair, rows.rows, "the pass");
    return ms;
}

// Standard output and error of this process sent into a file for the object's lifetime.
class RedirectedStd {
  public:
    explicit RedirectedStd(const std::string& path)
        : file_(::CreateFileA(path.c_str(),
                              GENERIC_WRITE,
                              FILE_SHARE_READ,
                              nullptr,
                              CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr)),
          out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
          err_(::GetStdHandle(STD_ERROR_HANDLE)) {
        if (!file_) {
            throw std::runtime_error("cannot create " + path);
        }
        ::SetStdHandle(STD_OUTPUT_HANDLE, file_.get());
        ::SetStdHandle(STD_ERROR_HANDLE, file_.get());
    }
    ~RedirectedStd() {
        ::SetStdHandle(STD_OUTPUT_HANDLE, out_);
        ::SetStdHandle(STD_ERROR_HANDLE, err_);
    }
    RedirectedStd(const RedirectedStd&) = delete;
    RedirectedStd& operator=(const RedirectedStd&) = delete;

  private:
    vcl::UniqueFileHandle file_;
    HANDLE out_;
    HANDLE err_;
};

// The console program's run over the folder, timed, its output going into `log` as a script's would;
// checks the exit status and every line against the builder's values.
double timeConsole(const Folder& folder, repair::ScanOptions::Mode mode, const std::string& log) {
    const bool check = mode != repair::ScanOptions::Mode::Repair;
    const bool health = mode == repair::ScanOptions::Mode::Health;
    std::vector<std::string> args{folder.path};
    if (check) {
        args.insert(args.begin(), health ? "--health" : "--check");
    }
    resetLaggingCounters(folder);
    int status = 0;
    const auto start = Clock::now();
    {
        const RedirectedStd redirected(log);
        status = cli::Run(args);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const std::string run = std::string("the console run") +
                            (health  ? " with --health"
                             : check ? " with --check"
                                     : "") +
                            " (see " + log + ")";
    const std::vector<RowFigures> rows = readConsoleRows(log, folder);
    const int expected = expectedExitStatus(folder, mode);
    if (status != expected) {
        throw std::runtime_error(run + " exited " + std::to_string(status) + ", not " +
                                 std::to_string(expected));
    }
    checkRows(folder, mode, rows, run);
    return ms;
}

// What any pass must at least do: list the folder, and open, read and close each table once. With
// `counterFirst`, each table is first opened on its own to read the 4 counter bytes, as the pass does
// before its reader opens the table: the least a pass that reads the counter separately can cost.
double timeBareLoop(const Folder& folder, std::vector<char>& buffer, bool counterFirst) {
    const auto start = Clock::now();
    WIN32_FIND_DATAA entry{};
    const std::string pattern = folder.path + "\\*.db";
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    {
        const vcl::UniqueFindHandle listing(::FindFirstFileA(pattern.c_str(), &entry));
        if (!listing) {
            throw std::runtime_error("nothing to list in " + folder.path);
        }
        do {
            if ((entry.dwFileAttributes &
                 (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
                continue;
            }
            const std::string path = folder.path + "\\" + entry.cFileName;
            if (counterFirst) {
                const vcl::UniqueFileHandle header(
                    ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                DWORD got = 0;
                if (!header || ::SetFilePointer(header.get(), 73, nullptr, FILE_BEGIN) != 73 ||
                    !::ReadFile(header.get(), buffer.data(), 4, &got, nullptr) || got != 4) {
                    throw std::runtime_error("cannot read the counter of " + path);
                }
            }
            const vcl::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) {
                throw std::runtime_error("cannot open " + path);
            }
            DWORD got = 0;
            while (::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
                   got > 0) {
                bytes += got;
            }
            ++files;
        } while (::FindNextFileA(listing.get(), &entry));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (files != folder.tables.size() || bytes != folder.bytes) {
        throw std::runtime_error(
            "the bare loop read " + std::to_string(files) + " tables and " + std::to_string(bytes) +
            " bytes, not " + std::to_string(folder.tables.size()) + " and " + std::to_string(folder.bytes));
    }
    return ms;
}

int benchMain(int argc, char** argv) {
    const FolderBenchArguments arguments =
        parseFolderBenchArguments(argc, argv, "100,1000,10000", "tavrel-scan-bench");
    const int runs = arguments.runs;
    const std::string& counts = arguments.counts;
    const std::filesystem::path& root = arguments.dir;

    std::printf("scan_bench: %d runs per folder, medians; warm (each loop and run once first).\n", runs);
    std::printf(
        "  bare = FindFirstFile/FindNextFile, then CreateFile, ReadFile to the end (256 KiB buffer), "
        "CloseHandle per table\n"
        "  bare2 = the same, each table first opened on its own for the 4 counter bytes (CreateFile, "
        "SetFilePointer, ReadFile, CloseHandle)\n"
        "  pass = repair::ScanFolder with a table component, repairing\n"
        "  console = cli::Run (the console program, repairing), --check and --health = the same with those "
        "(each keyed table beside its .PX); output to a file\n"
        "  no .PX = --health on the same tables (hard links) without their primary indexes: what reading the "
        "indexes costs\n"
        "  mix  = the same 100 tables repeated: 50 of one 2 KiB block, 30 of 16-56 KiB, 15 of "
        "256-768 KiB, 5 of 2 MiB;\n"
        "         a quarter each keyed on the auto-increment field (key=+), keyed on another field (half of "
        "them\n"
        "         8-byte records with values spread over the 32-bit range), unkeyed, without one;\n"
        "         the highest value in a middle block (of three or more); 8 in 100 (lag) with a counter %d "
        "behind it, set back before each run;\n"
        "         10 in 100 with 1 to 4 values held twice (in the first and the last block)\n"
        "  every run checked: each row's status, counter and highest value as built (lagging: FIXED, with "
        "--check NEEDS REPAIR;\n"
        "         with --health also every finding: the lagging counter and the values held twice, WARNING "
        "where the counter is sound);\n"
        "         the bare loops: every table and byte read; a run faster than bare (below %.2f) is flagged "
        "\"!\" and fails\n"
        "  last column: the pass's time per table against the first folder's (1.00: it grows linearly)\n\n",
        kLag, kImpossibleRatio);
    std::printf("%7s %9s %6s %5s | %10s %10s %10s | %9s %9s | %6s %6s | %12s\n", "tables", "MiB", "key=+",
                "lag", "bare ms", "bare2 ms", "pass ms", "bare us", "pass us", "pass/", "pass/",
                "pass us per");
    std::printf("%7s %9s %6s %5s | %10s %10s %10s | %9s %9s | %6s %6s | %12s\n", "", "", "", "", "", "", "",
                "/table", "/table", "bare", "bare2", "table vs 1st");
    std::fflush(stdout);

    std::vector<char> buffer(256 * 1024);
    vcl::TTable table;
    struct ConsoleRow {
        std::size_t tables;
        double bareMs;
        double passMs;
        double consoleMs;
        double checkMs;
        double healthMs;
        double noIndexesMs;
    };
    std::vector<ConsoleRow> consoleRows;
    std::vector<std::string> impossible;
    // The ratio of a run that reads every table to the bare loop, with "!" where it cannot be.
    const auto ratioText = [&](const std::string& what, double ms, double bareMs) {
        const double ratio = ms / bareMs;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f%s", ratio, ratio < kImpossibleRatio ? "!" : "");
        if (ratio < kImpossibleRatio) {
            impossible.push_back(what + " / bare " + text);
        }
        return std::string(text);
    };
    double firstPerTable = 0;
    for (const std::string& text : splitList(counts)) {
        const std::size_t count = std::stoul(text);
        const Folder folder = makeFolder(root / ("tables-" + text), count);
        const Folder unindexed = withoutIndexes(folder, root / ("tables-" + text + "-no-px"));
        const std::string log = (root / ("console-" + text + ".txt")).string();
        constexpr auto kRepair = repair::ScanOptions::Mode::Repair;
        constexpr auto kCheck = repair::ScanOptions::Mode::Check;
        constexpr auto kHealth = repair::ScanOptions::Mode::Health;
        timeBareLoop(folder, buffer, false);
        timeBareLoop(folder, buffer, true);
        timePass(folder, table);
        timeConsole(folder, kRepair, log);
        timeConsole(folder, kCheck, log);
        timeConsole(folder, kHealth, log);
        timeConsole(unindexed, kHealth, log);
        std::vector<double> bare;
        std::vector<double> twice;
        std::vector<double> pass;
        std::vector<double> console;
        std::vector<double> check;
        std::vector<double> health;
        std::vector<double> noIndexes;
        for (int run = 0; run < runs; ++run) {
            bare.push_back(timeBareLoop(folder, buffer, false));
            twice.push_back(timeBareLoop(folder, buffer, true));
            pass.push_back(timePass(folder, table));
            console.push_back(timeConsole(folder, kRepair, log));
            check.push_back(timeConsole(folder, kCheck, log));
            health.push_back(timeConsole(folder, kHealth, log));
            noIndexes.push_back(timeConsole(unindexed, kHealth, log));
        }
        const double bareMs = median(bare);
        const double twiceMs = median(twice);
        const double passMs = median(pass);
        const double perTable = passMs * 1000.0 / static_cast<double>(count);
        if (firstPerTable == 0) {
            firstPerTable = perTable;
        }
        const std::string passRatio = ratioText(text + " tables: pass", passMs, bareMs);
        std::printf("%7zu %9.1f %6zu %5zu | %10.1f %10.1f %10.1f | %9.1f %9.1f | %6s %6.2f | %12.2f\n", count,
                    static_cast<double>(folder.bytes) / (1024.0 * 1024.0), folder.withShortcut,
                    folder.lagging, bareMs, twiceMs, passMs, bareMs * 1000.0 / static_cast<double>(count),
                    perTable, passRatio.c_str(), passMs / twiceMs, perTable / firstPerTable);
        std::fflush(stdout);
        consoleRows.push_back(
            {count, bareMs, passMs, median(console), median(check), median(health), median(noIndexes)});
    }
    std::printf(
        "\nThe console program on the same folders (cli::Run in this process, its lines into a file):\n");
    std::printf("%7s | %10s %10s %10s %10s %10s %10s | %8s %8s %8s %9s %9s\n", "tables", "bare ms", "pass ms",
                "console ms", "--check ms", "--health ms", "no .PX ms", "console/", "console/", "--check/",
                "--health/", "--health/");
    std::printf("%7s | %10s %10s %10s %10s %10s %10s | %8s %8s %8s %9s %9s\n", "", "", "", "", "", "", "",
                "bare", "pass", "console", "--check", "no .PX");
    for (const ConsoleRow& row : consoleRows) {
        const std::string name = std::to_string(row.tables) + " tables: ";
        const std::string consoleRatio = ratioText(name + "console", row.consoleMs, row.bareMs);
        ratioText(name + "--check", row.checkMs, row.bareMs);
        ratioText(name + "--health", row.healthMs, row.bareMs);
        std::printf("%7zu | %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f | %8s %8.2f %8.2f %9.2f %9.2f\n",
                    row.tables, row.bareMs, row.passMs, row.consoleMs, row.checkMs, row.healthMs,
                    row.noIndexesMs, consoleRatio.c_str(), row.consoleMs / row.passMs,
                    row.checkMs / row.consoleMs, row.healthMs / row.checkMs, row.healthMs / row.noIndexesMs);
    }
    if (!impossible.empty()) {
        std::printf(
            "\n%s: faster than the bare loop, which only reads every file once: the run cannot "
            "have done its work, or the bare loop was slowed by something else; these figures are not "
            "valid:\n",
            arguments.answersOnly ? "NOTE (answers only: not a failure)" : "WARNING");
        for (const std::string& line : impossible) {
            std::printf("  %s\n", line.c_str());
        }
        return arguments.answersOnly ? 0 : 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return benchMain(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scan_bench: %s\n", error.what());
        return 1;
    }
}
