// The pass (repair::ScanFolder) over folders of many tables, against a bare loop over the same files in
// the same process: list them, open each, read it to the end once, close it; and the console program's
// run (cli::Run, in this process, its lines into a file), repairing and with --check, against the pass.
// Runs under Wine.
//
//   scan_bench [--counts 100,1000,10000] [--runs 5] [--dir <folder>]
//
// Each folder holds `count` tables of mixed kinds and sizes, the same cycle of 100 tables repeated, so
// a pass that grows linearly costs the same per table in every folder. All counters are sound, so the
// pass writes nothing and every row ends "OK". Timings are warm (one pass and one bare loop first); each
// run times the bare loop and then the pass; a folder prints the medians and their ratio.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "cli/run.h"
#include "repair/folder_scan.h"
#include "vcl/handles.h"
#include "vcl/table.h"

namespace {

using namespace tavrel_bench;
using Clock = std::chrono::steady_clock;

struct Mix {
    Kind kind;
    std::uint64_t bytes;
    unsigned blockKiB;
};

// Table j of every 100: half of them one-block tables, most of the rest small, every 20th a large one;
// keyed on the auto-increment field, keyed on another field, unkeyed, and without such a field, spread
// over the sizes.
Mix mixFor(std::size_t j) {
    const std::size_t tier = j % 20;
    const Kind kinds[] = {Kind::AutoIncKey, Kind::OtherKey, Kind::Unkeyed, Kind::NoAutoInc};
    const Kind kind = kinds[(j + j / 20) % 4];
    if (tier < 10) {
        return {kind, 2048 + 2048, 2};  // one 2 KiB block
    }
    if (tier < 16) {
        return {kind, 2048 + (16 + 8 * (tier - 10)) * 1024, 4};  // 16 .. 56 KiB
    }
    if (tier < 19) {
        return {kind, 2048 + (256 + 256 * (tier - 16)) * 1024, 4};  // 256 .. 768 KiB
    }
    return {kind, 2048 + 2048 * 1024, 4};  // 2 MiB
}

struct FolderFacts {
    std::uint64_t bytes = 0;
    std::size_t withShortcut = 0;  // tables keyed on their auto-increment field
};

FolderFacts makeFolder(const std::filesystem::path& folder, std::size_t count) {
    FolderFacts facts;
    const std::filesystem::path done = folder / "complete.txt";
    const bool ready = std::filesystem::exists(done);
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) {
        const Mix mix = mixFor(i % 100);
        char name[32];
        std::snprintf(name, sizeof name, "T%05zu.db", i);
        const std::filesystem::path path = folder / name;
        if (!ready) {
            writeBenchTable(path.string(), mix.kind, mix.bytes, mix.blockKiB);
        }
        facts.bytes += std::filesystem::file_size(path);
        facts.withShortcut += mix.kind == Kind::AutoIncKey ? 1 : 0;
    }
    if (!ready) {
        // Not a .db file, so neither the pass nor the bare loop sees it.
        std::FILE* marker = std::fopen(done.string().c_str(), "w");
        if (marker != nullptr) {
            std::fclose(marker);
        }
    }
    return facts;
}

class Rows final : public repair::ScanReport {
  public:
    std::size_t RowStarted(const std::string& name) override {
        names.push_back(name);
        statuses.emplace_back();
        return names.size() - 1;
    }
    void RowFinished(std::size_t row, const repair::TableResult& result) override {
        statuses.at(row) = repair::StatusColumn(result);
    }

    std::vector<std::string> names;
    std::vector<std::string> statuses;
};

// The pass, timed; checks that every table was found sound.
double timePass(const std::string& folder, std::size_t count, vcl::TTable& table) {
    Rows rows;
    const auto start = Clock::now();
    repair::ScanFolder(folder, rows, table);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (rows.names.size() != count) {
        throw std::runtime_error("the pass listed " + std::to_string(rows.names.size()) + " tables, not " +
                                 std::to_string(count));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (rows.statuses[i] != repair::kStatusOk) {
            throw std::runtime_error(rows.names[i] + ": \"" + rows.statuses[i] + "\", expected OK");
        }
    }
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
// checks that it found every table sound (exit status 0, one line per table and the summary).
double timeConsole(const std::string& folder, std::size_t count, bool check, const std::string& log) {
    std::vector<std::string> args{folder};
    if (check) {
        args.insert(args.begin(), "--check");
    }
    int status = 0;
    const auto start = Clock::now();
    {
        const RedirectedStd redirected(log);
        status = cli::Run(args);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::FILE* lines = std::fopen(log.c_str(), "rb");
    std::size_t ok = 0;
    if (lines != nullptr) {
        char line[1024];
        while (std::fgets(line, sizeof line, lines) != nullptr) {
            ok += std::strstr(line, ": OK (") != nullptr ? 1 : 0;
        }
        std::fclose(lines);
    }
    if (status != cli::kExitOk || ok != count) {
        throw std::runtime_error("the console run exited " + std::to_string(status) + " with " +
                                 std::to_string(ok) + " OK lines, not " + std::to_string(count) + " (see " +
                                 log + ")");
    }
    return ms;
}

// What any pass must at least do: list the folder, and open, read and close each table once. With
// `counterFirst`, each table is first opened on its own to read the 4 counter bytes, as the pass does
// before its reader opens the table: the least a pass that reads the counter separately can cost.
double timeBareLoop(const std::string& folder,
                    std::size_t count,
                    std::vector<char>& buffer,
                    bool counterFirst) {
    const auto start = Clock::now();
    WIN32_FIND_DATAA entry{};
    const std::string pattern = folder + "\\*.db";
    std::size_t files = 0;
    {
        const vcl::UniqueFindHandle listing(::FindFirstFileA(pattern.c_str(), &entry));
        if (!listing) {
            throw std::runtime_error("nothing to list in " + folder);
        }
        do {
            if ((entry.dwFileAttributes &
                 (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
                continue;
            }
            const std::string path = folder + "\\" + entry.cFileName;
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
            }
            ++files;
        } while (::FindNextFileA(listing.get(), &entry));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (files != count) {
        throw std::runtime_error("the bare loop read " + std::to_string(files) + " tables, not " +
                                 std::to_string(count));
    }
    return ms;
}

int benchMain(int argc, char** argv) {
    std::string counts = "100,1000,10000";
    int runs = 5;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            throw std::invalid_argument(arg + " needs a value (use --counts, --runs, --dir)");
        }
        const std::string value = argv[++i];
        if (arg == "--counts") {
            counts = value;
        } else if (arg == "--runs") {
            runs = std::stoi(value);
        } else if (arg == "--dir") {
            dir = value;
        } else {
            throw std::invalid_argument("unknown argument " + arg + " (use --counts, --runs, --dir)");
        }
    }
    if (runs < 1) {
        throw std::invalid_argument("--runs must be at least 1");
    }
    const std::filesystem::path root = dir.empty()
                                           ? std::filesystem::temp_directory_path() / "tavrel-scan-bench"
                                           : std::filesystem::path(dir);

    std::printf("scan_bench: %d runs per folder, medians; warm (each loop and the pass once first).\n", runs);
    std::printf(
        "  bare = FindFirstFile/FindNextFile, then CreateFile, ReadFile to the end (256 KiB buffer), "
        "CloseHandle per table\n"
        "  bare2 = the same, each table first opened on its own for the 4 counter bytes (CreateFile, "
        "SetFilePointer, ReadFile, CloseHandle)\n"
        "  pass = repair::ScanFolder with a table component, every row checked to be \"OK\"\n"
        "  console = cli::Run (the console program, repairing), --check = the same with --check; output to a "
        "file\n"
        "  mix  = the same 100 tables repeated: 50 of one 2 KiB block, 30 of 16-56 KiB, 15 of "
        "256-768 KiB, 5 of 2 MiB;\n"
        "         a quarter each keyed on the auto-increment field (key=+), keyed on another field, unkeyed, "
        "without one\n"
        "  last column: the pass's time per table against the first folder's (1.00: it grows linearly)\n\n");
    std::printf("%7s %9s %6s | %10s %10s %10s | %9s %9s | %6s %6s | %12s\n", "tables", "MiB", "key=+",
                "bare ms", "bare2 ms", "pass ms", "bare us", "pass us", "pass/", "pass/", "pass us per");
    std::printf("%7s %9s %6s | %10s %10s %10s | %9s %9s | %6s %6s | %12s\n", "", "", "", "", "", "", "/table",
                "/table", "bare", "bare2", "table vs 1st");
    std::fflush(stdout);

    std::vector<char> buffer(256 * 1024);
    vcl::TTable table;
    struct ConsoleRow {
        std::size_t tables;
        double passMs;
        double consoleMs;
        double checkMs;
    };
    std::vector<ConsoleRow> consoleRows;
    double firstPerTable = 0;
    for (const std::string& text : splitList(counts)) {
        const std::size_t count = std::stoul(text);
        const std::filesystem::path folderPath = root / ("tables-" + text);
        const FolderFacts facts = makeFolder(folderPath, count);
        const std::string folder = folderPath.string();
        timeBareLoop(folder, count, buffer, false);
        timeBareLoop(folder, count, buffer, true);
        timePass(folder, count, table);
        const std::string log = (root / ("console-" + text + ".txt")).string();
        timeConsole(folder, count, false, log);
        std::vector<double> bare;
        std::vector<double> twice;
        std::vector<double> pass;
        std::vector<double> console;
        std::vector<double> check;
        for (int run = 0; run < runs; ++run) {
            bare.push_back(timeBareLoop(folder, count, buffer, false));
            twice.push_back(timeBareLoop(folder, count, buffer, true));
            pass.push_back(timePass(folder, count, table));
            console.push_back(timeConsole(folder, count, false, log));
            check.push_back(timeConsole(folder, count, true, log));
        }
        const double bareMs = median(bare);
        const double twiceMs = median(twice);
        const double passMs = median(pass);
        const double perTable = passMs * 1000.0 / static_cast<double>(count);
        if (firstPerTable == 0) {
            firstPerTable = perTable;
        }
        std::printf("%7zu %9.1f %6zu | %10.1f %10.1f %10.1f | %9.1f %9.1f | %6.2f %6.2f | %12.2f\n", count,
                    static_cast<double>(facts.bytes) / (1024.0 * 1024.0), facts.withShortcut, bareMs, twiceMs,
                    passMs, bareMs * 1000.0 / static_cast<double>(count), perTable, passMs / bareMs,
                    passMs / twiceMs, perTable / firstPerTable);
        std::fflush(stdout);
        consoleRows.push_back({count, passMs, median(console), median(check)});
    }
    std::printf(
        "\nThe console program on the same folders (cli::Run in this process, its lines into a file):\n");
    std::printf("%7s | %10s %10s %10s | %8s %8s\n", "tables", "pass ms", "console ms", "--check ms",
                "console/", "--check/");
    std::printf("%7s | %10s %10s %10s | %8s %8s\n", "", "", "", "", "pass", "console");
    for (const ConsoleRow& row : consoleRows) {
        std::printf("%7zu | %10.1f %10.1f %10.1f | %8.2f %8.2f\n", row.tables, row.passMs, row.consoleMs,
                    row.checkMs, row.consoleMs / row.passMs, row.checkMs / row.consoleMs);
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
