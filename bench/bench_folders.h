// The folders of many tables that the pass benchmarks read, and the check of every row a run reports
// against the values the tables were built with. Portable: the Windows benchmark (scan_bench, under
// Wine) and the native one (check_bench) share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "repair/folder_scan.h"

namespace tavrel_bench {

struct Mix {
    Kind kind;
    std::uint64_t bytes;
    unsigned blockKiB;
};

// Table j of every 100: half of them one-block tables, most of the rest small, every 20th a large one;
// keyed on the auto-increment field, keyed on another field (half of those: 8-byte records with values
// spread over the 32-bit range), unkeyed, and without such a field.
Mix mixFor(std::size_t j);
// Table j of every 100 whose counter lags: 8 of them.
bool lagsFor(std::size_t j);
inline constexpr std::int32_t kLag = 25;
// How many auto-increment values table j of every 100 holds twice: 1 to 4 in 10 of them.
std::size_t duplicatesFor(std::size_t j);

// A table of a bench folder as the builder wrote it: what every run must report for it.
struct BuiltTable {
    std::string name;
    std::optional<std::int32_t> counter;  // nullopt: no auto-increment field
    std::optional<std::int32_t> highest;
    std::vector<std::int32_t> duplicates;  // values held twice, ascending
    bool keyed = false;                    // keyed, so its primary index lies beside it
};

struct Folder {
    std::string path;
    std::vector<BuiltTable> tables;
    std::uint64_t bytes = 0;
    std::size_t withShortcut = 0;  // tables keyed on their auto-increment field
    std::size_t keyed = 0;
    bool indexes = true;  // each keyed table's primary index beside it (else a health check misses it)
    std::size_t lagging = 0;
    std::size_t duplicated = 0;  // tables with duplicated values: a health check warns of them
};

// Writes the 4 counter bytes of a table (offset 0x49, little-endian).
void writeCounter(const std::string& path, std::int32_t counter);
// Sets the counter of every lagging table back to its built value (after a repair raised it); when
// that wrote anything, waits until the tables are at rest (a read-only check reads a table written
// within the last second twice before it reports a lagging counter).
void resetLaggingCounters(const Folder& folder);
// The folder of `count` tables, written unless an earlier run of this layout left it complete; every
// counter as built, each keyed table beside its primary index (.PX) as the table builder lays it out.
// Returns with the tables at rest.
Folder makeFolder(const std::filesystem::path& path, std::size_t count);
// The same tables in the folder `path` (made afresh), without their indexes: hard links to the
// folder's tables where the file system allows them (so a counter written in one is written in the
// other), copies where it does not.
Folder withoutIndexes(const Folder& folder, const std::filesystem::path& path);

// A row as a run reported it.
struct RowFigures {
    std::string path;
    std::string status;
    std::optional<std::int32_t> counter;
    std::optional<std::int32_t> highest;
    std::string findings;  // a health check's, as the line shows them after "; "
};

// Checks the rows of one run over `folder` against the builder's values; throws at the first
// difference (see bench_folders.cpp).
void checkRows(const Folder& folder,
               repair::ScanOptions::Mode mode,
               const std::vector<RowFigures>& rows,
               const std::string& run);

// The command line of the folder benchmarks: --counts (folder sizes), --runs, --dir (the folders'
// parent; default `name` in the temporary folder), --answers-only (every row checked, but no timing
// fails the run: the quick run ctest makes on a busy machine). Raises std::invalid_argument for
// anything else.
struct FolderBenchArguments {
    std::string counts;
    int runs = 5;
    std::filesystem::path dir;
    bool answersOnly = false;
};

// The exit status a console run over `folder` must end with.
int expectedExitStatus(const Folder& folder, repair::ScanOptions::Mode mode);
FolderBenchArguments parseFolderBenchArguments(int argc, char** argv, std::string counts, const char* name);

// A line of the console program's text output, parsed.
RowFigures parseConsoleLine(const std::string& fullLine);
// The rows of the console program's output in `log` (the lines that name a table of `folder`).
std::vector<RowFigures> readConsoleRows(const std::string& log, const Folder& folder);

}  // namespace tavrel_bench
