// The Linux console program (cli::Run in this process, its lines into a file) with --check and
// --health over folders of many tables, against a bare loop over the same files in the same run:
// list the folder, open each table, read it to the end once, close it; and the same with each table
// first opened on its own for its 4 counter bytes, as the repairing pass reads the counter before its
// reader opens the table (two opens per table). The read-only modes open each table once and take the
// counter from the header after the walk, so "need" is the bare loop with the tables that have no
// auto-increment field only opened.
//
//   check_bench [--counts 1000,10000] [--runs 5] [--dir <folder>] [--answers-only]
//
// The folders are the ones scan_bench reads under Wine (bench_folders.h): the same 100 tables
// repeated, 8 in 100 with a lagging counter, 10 in 100 with values held twice far apart. Every run's
// rows are checked against the values the tables were built with (with --health: every finding); a run
// faster than the bare loop (below 0.95) cannot be, and fails, except with --answers-only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_folders.h"
#include "cli/run.h"
#include "vcl/data/path.h"

namespace {

using namespace tavrel_bench;
using Clock = std::chrono::steady_clock;

constexpr double kImpossibleRatio = 0.95;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Descriptors 1 and 2 of this process sent into a file for the object's lifetime.
class RedirectedStd {
  public:
    explicit RedirectedStd(const std::string& path)
        : file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          out_(::dup(STDOUT_FILENO)),
          err_(::dup(STDERR_FILENO)) {
        if (file_ < 0 || out_ < 0 || err_ < 0 || ::dup2(file_, STDOUT_FILENO) < 0 ||
            ::dup2(file_, STDERR_FILENO) < 0) {
            throw std::runtime_error("cannot send the output into " + path);
        }
    }
    ~RedirectedStd() {
        ::dup2(out_, STDOUT_FILENO);
        ::dup2(err_, STDERR_FILENO);
        ::close(out_);
        ::close(err_);
        ::close(file_);
    }
    RedirectedStd(const RedirectedStd&) = delete;
    RedirectedStd& operator=(const RedirectedStd&) = delete;

  private:
    int file_;
    int out_;
    int err_;
};

double timeConsole(const Folder& folder, repair::ScanOptions::Mode mode, const std::string& log) {
    const bool health = mode == repair::ScanOptions::Mode::Health;
    int status = 0;
    const auto start = Clock::now();
    {
        const RedirectedStd redirected(log);
        status = cli::Run({health ? "--health" : "--check", folder.path});
    }
    const double ms = msSince(start);
    const std::string run =
        std::string("tavrelc ") + (health ? "--health" : "--check") + " (see " + log + ")";
    const int expected = expectedExitStatus(folder, mode);
    if (status != expected) {
        throw std::runtime_error(run + " exited " + std::to_string(status) + ", not " +
                                 std::to_string(expected));
    }
    checkRows(folder, mode, readConsoleRows(log, folder), run);
    return ms;
}

// Reads `descriptor` to its end; returns the bytes read.
std::uint64_t readToEnd(int descriptor, std::vector<char>& buffer) {
    std::uint64_t bytes = 0;
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got <= 0) {
            return bytes;
        }
        bytes += static_cast<std::uint64_t>(got);
    }
}

// The bare loops: what each reads of every table.
enum class Loop {
    Whole,         // bare: every table read whole
    CounterFirst,  // bare2: each table first opened on its own for the counter, then read whole
    Needed,        // the least --check can do: bare, but a table without an auto-increment field is
                   // only opened (its header says so; nothing of it needs reading)
};

double timeBareLoop(const Folder& folder, std::vector<char>& buffer, Loop loop) {
    std::set<std::string> withoutAutoInc;
    for (const BuiltTable& table : folder.tables) {
        if (!table.counter) {
            withoutAutoInc.insert(table.name);
        }
    }
    const auto start = Clock::now();
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t expected = 0;
    DIR* listing = ::opendir(folder.path.c_str());
    if (listing == nullptr) {
        throw std::runtime_error("cannot list " + folder.path);
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".db") != 0) {
            continue;
        }
        const std::string path = vcl::JoinPath(folder.path, name);
        if (loop == Loop::CounterFirst) {
            const int header = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (header < 0 || ::pread(header, buffer.data(), 4, 0x49) != 4) {
                throw std::runtime_error("cannot read the counter of " + path);
            }
            ::close(header);
        }
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            throw std::runtime_error("cannot open " + path);
        }
        if (loop != Loop::Needed || !withoutAutoInc.contains(name)) {
            struct stat status {};
            ::fstat(file, &status);
            expected += static_cast<std::uint64_t>(status.st_size);
            bytes += readToEnd(file, buffer);
        }
        ::close(file);
        ++files;
    }
    ::closedir(listing);
    const double ms = msSince(start);
    if (files != folder.tables.size() || bytes != expected ||
        (loop != Loop::Needed && bytes != folder.bytes)) {
        throw std::runtime_error("a bare loop read " + std::to_string(files) + " tables and " +
                                 std::to_string(bytes) + " bytes, not " +
                                 std::to_string(folder.tables.size()) + " and " + std::to_string(expected));
    }
    return ms;
}

int benchMain(int argc, char** argv) {
    const FolderBenchArguments arguments =
        parseFolderBenchArguments(argc, argv, "1000,10000", "tavrel-check-bench");
    const int runs = arguments.runs;
    const std::string& counts = arguments.counts;
    const std::filesystem::path& root = arguments.dir;
    std::printf(
        "check_bench: the Linux console program, %d runs per folder, medians; warm (each once first).\n"
        "  bare  = opendir/readdir, then open, read to the end, close per table; through the buffer of 4, "
        "16,\n"
        "          64 or 256 KiB that is fastest on the folder (a large one leaves the processor's caches)\n"
        "  bare2 = the same, each table first opened on its own for the 4 counter bytes (open, pread, "
        "close)\n"
        "  need  = bare, a table without an auto-increment field only opened (the least --check can do)\n"
        "  --check, --health = cli::Run in this process, its lines into a file; every row checked "
        "(--health:\n"
        "          each lagging counter and each table's values held twice, as built)\n"
        "  no .PX = --health on the same tables (hard links) without their primary indexes: what reading "
        "the\n"
        "          indexes costs (every keyed table there is reported missing-index)\n\n",
        runs);
    std::printf("%7s %9s %4s | %9s %9s %9s %10s %11s %10s | %8s %8s %8s  %10s %10s\n", "tables", "MiB", "KiB",
                "bare ms", "bare2 ms", "need ms", "--check ms", "--health ms", "no .PX ms", "--check/",
                "--check/", "--check/", "--health/", "--health/");
    std::printf("%7s %9s %4s | %9s %9s %9s %10s %11s %10s | %8s %8s %8s  %10s %10s\n", "", "", "", "", "", "",
                "", "", "", "bare", "bare2", "need", "--check", "no .PX");
    std::vector<char> buffer;
    bool impossible = false;
    constexpr auto kCheck = repair::ScanOptions::Mode::Check;
    constexpr auto kHealth = repair::ScanOptions::Mode::Health;
    for (const std::string& text : splitList(counts)) {
        const Folder folder = makeFolder(root / ("tables-" + text), std::stoul(text));
        const Folder unindexed = withoutIndexes(folder, root / ("tables-" + text + "-no-px"));
        const std::string log = (root / ("console-" + text + ".txt")).string();
        // The bare loops read through the buffer size that is fastest here, each tried twice.
        double fastest = 0;
        for (const std::size_t kib : {4, 16, 64, 256}) {
            std::vector<char> trial(kib * 1024);
            timeBareLoop(folder, trial, Loop::Whole);
            const double ms = timeBareLoop(folder, trial, Loop::Whole);
            if (buffer.empty() || ms < fastest) {
                fastest = ms;
                buffer = std::move(trial);
            }
        }
        timeBareLoop(folder, buffer, Loop::CounterFirst);
        timeBareLoop(folder, buffer, Loop::Needed);
        timeConsole(folder, kCheck, log);
        timeConsole(folder, kHealth, log);
        timeConsole(unindexed, kHealth, log);
        std::vector<double> whole, twice, needed, check, health, noIndexes;
        for (int run = 0; run < runs; ++run) {
            whole.push_back(timeBareLoop(folder, buffer, Loop::Whole));
            twice.push_back(timeBareLoop(folder, buffer, Loop::CounterFirst));
            needed.push_back(timeBareLoop(folder, buffer, Loop::Needed));
            check.push_back(timeConsole(folder, kCheck, log));
            health.push_back(timeConsole(folder, kHealth, log));
            noIndexes.push_back(timeConsole(unindexed, kHealth, log));
        }
        const double bareMs = median(whole);
        const double checkRatio = median(check) / bareMs;
        // --check reads less than bare (nothing of a table without an auto-increment field): it cannot
        // beat the loop of what it needs; --health reads every table whole, like bare.
        const bool checkImpossible = median(check) / median(needed) < kImpossibleRatio;
        const bool healthImpossible = median(health) / bareMs < kImpossibleRatio;
        impossible = impossible || checkImpossible || healthImpossible;
        std::printf(
            "%7s %9.1f %4zu | %9.1f %9.1f %9.1f %10.1f %11.1f %10.1f | %8.2f %8.2f %8.2f%s %10.2f%s %10.2f\n",
            text.c_str(), static_cast<double>(folder.bytes) / (1024.0 * 1024.0), buffer.size() / 1024, bareMs,
            median(twice), median(needed), median(check), median(health), median(noIndexes), checkRatio,
            median(check) / median(twice), median(check) / median(needed), checkImpossible ? "!" : " ",
            median(health) / median(check), healthImpossible ? "!" : " ", median(health) / median(noIndexes));
        std::fflush(stdout);
    }
    if (impossible) {
        std::printf(
            "\n%s: a run faster than the loop that only reads what it must (--check: need, --health: "
            "bare): these figures are not valid (flagged \"!\")\n",
            arguments.answersOnly ? "NOTE (answers only: not a failure)" : "WARNING");
        return arguments.answersOnly ? 0 : 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return benchMain(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "check_bench: %s\n", error.what());
        return 1;
    }
}
