#include "bench_folders.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "engine/table_health.h"
#include "vcl/data/path.h"

namespace tavrel_bench {

// Table j of every 100: half of them one-block tables, most of the rest small, every 20th a large one;
// keyed on the auto-increment field, keyed on another field (or 8-byte records with values spread
// over the 32-bit range), unkeyed, and without such a field, spread over the sizes.
Mix mixFor(std::size_t j) {
    const std::size_t tier = j % 20;
    const Kind kinds[] = {Kind::AutoIncKey, Kind::OtherKey, Kind::Unkeyed, Kind::NoAutoInc};
    Kind kind = kinds[(j + j / 20) % 4];
    if (kind == Kind::OtherKey && (j / 4) % 2 == 1) {
        kind = Kind::Spread;  // about half of the shuffled ones: values spread over the 32-bit range
    }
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

// Table j of every 100 whose counter lags: 8 of them, of every kind with such a field, of one block to
// 768 KiB.
bool lagsFor(std::size_t j) {
    return j % 9 == 4 && mixFor(j).kind != Kind::NoAutoInc;
}

// Table j of every 100 that holds values twice: 10 of them, of every kind with an auto-increment
// field, of one block to 2 MiB, one of them also lagging; 1 to 4 values, so that a health check shows
// them all or the smallest three and "...".
std::size_t duplicatesFor(std::size_t j) {
    return j % 7 == 3 && mixFor(j).kind != Kind::NoAutoInc ? 1 + (j / 7) % 4 : 0;
}

// Writes the 4 counter bytes of a table (offset 0x49, little-endian) as a program that lowers them
// would, or as the builder wrote them.
void writeCounter(const std::string& path, std::int32_t counter) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto value = static_cast<std::uint32_t>(counter);
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    file.seekp(0x49);
    file.write(bytes, sizeof bytes);
    file.flush();
    if (!file) {
        throw std::runtime_error("cannot write the counter of " + path);
    }
}

namespace {

// Writes the counter unless it already holds `counter`; true when it wrote.
bool setCounter(const std::string& path, std::int32_t counter) {
    std::ifstream file(path, std::ios::binary);
    char bytes[4] = {};
    file.seekg(0x49);
    file.read(bytes, sizeof bytes);
    const std::uint32_t stored = static_cast<std::uint8_t>(bytes[0]) |
                                 static_cast<std::uint8_t>(bytes[1]) << 8 |
                                 static_cast<std::uint8_t>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3])) << 24;
    if (file && static_cast<std::int32_t>(stored) == counter) {
        return false;
    }
    writeCounter(path, counter);
    return true;
}

// The benchmarks time tables at rest, as a nightly check meets them: a read-only check reads a table
// written within the last second a second time before it reports a lagging counter (it may be in the
// middle of an insert). After writing tables, wait until they are at rest again.
void waitUntilAtRest() {
    std::this_thread::sleep_for(repair::SettleRules{}.quiet + std::chrono::milliseconds(200));
}

}  // namespace

// Sets the counter of every lagging table back to its built value (after a repair raised it), and
// when that wrote anything waits until the tables are at rest.
void resetLaggingCounters(const Folder& folder) {
    bool wrote = false;
    for (const BuiltTable& table : folder.tables) {
        if (table.counter && *table.counter < *table.highest) {
            wrote = setCounter(vcl::JoinPath(folder.path, table.name), *table.counter) || wrote;
        }
    }
    if (wrote) {
        waitUntilAtRest();
    }
}

// The folder of `count` tables, written unless an earlier run of this layout left it complete; every
// counter as built, every keyed table beside its primary index.
Folder makeFolder(const std::filesystem::path& path, std::size_t count) {
    Folder folder;
    folder.path = path.string();
    // The marker names the layout, so that a folder of an older one is written afresh.
    const std::filesystem::path done = path / "complete-middle-highest-lag25-duplicates-spread-px.txt";
    const bool ready = std::filesystem::exists(done);
    bool wrote = !ready;
    if (!ready) {
        std::filesystem::remove_all(path);  // no file of an older layout stays behind
    }
    std::filesystem::create_directories(path);
    for (std::size_t i = 0; i < count; ++i) {
        const Mix mix = mixFor(i % 100);
        const bool lags = lagsFor(i % 100);
        const BenchTable plan =
            planBenchTable(mix.kind, mix.bytes, mix.blockKiB, lags ? kLag : 0, duplicatesFor(i % 100));
        char name[32];
        std::snprintf(name, sizeof name, "T%05zu.db", i);
        const std::string file = (path / name).string();
        const bool keyed = plan.spec.keyFields > 0;
        if (!ready) {
            folder.bytes += writeBenchTable(file, plan);
            if (keyed) {
                writeBenchIndex((path / (std::string(name, 6) + ".PX")).string(), plan);
            }
        } else {
            folder.bytes += std::filesystem::file_size(file);
        }
        BuiltTable built{name, std::nullopt, std::nullopt, plan.duplicates, keyed};
        if (mix.kind != Kind::NoAutoInc) {
            built.counter = plan.counter;
            built.highest = plan.highest;
            // A run that stopped before setting the counters back left them raised.
            if (ready && lags) {
                wrote = setCounter(file, plan.counter) || wrote;
            }
        }
        folder.tables.push_back(built);
        folder.withShortcut += mix.kind == Kind::AutoIncKey ? 1 : 0;
        folder.keyed += keyed ? 1 : 0;
        folder.lagging += lags ? 1 : 0;
        folder.duplicated += plan.duplicates.empty() ? 0 : 1;
    }
    if (!ready) {
        // Not a .db file, so neither the pass nor the bare loop sees it.
        std::FILE* marker = std::fopen(done.string().c_str(), "w");
        if (marker != nullptr) {
            std::fclose(marker);
        }
    }
    if (wrote) {
        waitUntilAtRest();
    }
    return folder;
}

Folder withoutIndexes(const Folder& folder, const std::filesystem::path& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    for (const BuiltTable& table : folder.tables) {
        const std::filesystem::path from = std::filesystem::path(folder.path) / table.name;
        std::error_code linked;
        std::filesystem::create_hard_link(from, path / table.name, linked);
        if (linked) {
            std::filesystem::copy_file(from, path / table.name);
        }
    }
    Folder twin = folder;
    twin.path = path.string();
    twin.indexes = false;
    return twin;
}

namespace {

std::string figuresText(const std::optional<std::int32_t>& counter,
                        const std::optional<std::int32_t>& highest) {
    if (!counter || !highest) {
        return "no counter and highest value";
    }
    return "counter " + std::to_string(*counter) + ", highest " + std::to_string(*highest);
}

// The findings a health check must report for the table, as the console line shows them.
std::string healthFindings(const BuiltTable& table, bool indexes) {
    std::string findings;
    if (table.counter && *table.counter < *table.highest) {
        findings = "counter-behind: the counter " + std::to_string(*table.counter) +
                   " is behind the highest value " + std::to_string(*table.highest) +
                   ": the next insert collides";
    }
    if (!table.duplicates.empty()) {
        const std::size_t count = table.duplicates.size();
        std::string listed;
        for (std::size_t i = 0; i < count && i < paradox::kShownDuplicates; ++i) {
            listed += (i == 0 ? "" : ", ") + std::to_string(table.duplicates[i]);
        }
        findings +=
            (findings.empty() ? "" : "; ") + std::string("duplicate-autoinc: ") + std::to_string(count) +
            (count == 1 ? " auto-increment value is" : " auto-increment values are") +
            " held by more than one record: " + listed + (count > paradox::kShownDuplicates ? ", ..." : "");
    }
    if (table.keyed && !indexes) {
        findings += (findings.empty() ? "" : "; ") +
                    std::string("missing-index: a keyed table without its ") + "primary index " +
                    table.name.substr(0, table.name.rfind('.')) + ".PX";
    }
    return findings;
}

}  // namespace

// Checks the rows of one run over `folder` against the builder's values: one row per table, each with
// its table's built counter and highest value, and the status they call for: OK where the counter is
// sound, FIXED (repair) or NEEDS REPAIR (check, health) where it lags; a health check also reports
// duplicated values, as WARNING where the counter is sound, with exactly the findings the table was
// built with. Throws at the first difference.
void checkRows(const Folder& folder,
               repair::ScanOptions::Mode mode,
               const std::vector<RowFigures>& rows,
               const std::string& run) {
    if (rows.size() != folder.tables.size()) {
        throw std::runtime_error(run + " reported " + std::to_string(rows.size()) + " tables, not " +
                                 std::to_string(folder.tables.size()));
    }
    std::map<std::string, const BuiltTable*> byPath;
    for (const BuiltTable& table : folder.tables) {
        byPath[vcl::JoinPath(folder.path, table.name)] = &table;
    }
    for (const RowFigures& row : rows) {
        const auto found = byPath.find(row.path);
        if (found == byPath.end() || found->second == nullptr) {
            throw std::runtime_error(run + " reported " + row.path +
                                     ", which is no table of the folder or came twice");
        }
        const BuiltTable& table = *found->second;
        found->second = nullptr;
        const bool lags = table.counter && *table.counter < *table.highest;
        const bool health = mode == repair::ScanOptions::Mode::Health;
        const std::string findings = health ? healthFindings(table, folder.indexes) : "";
        const char* status = lags ? (mode == repair::ScanOptions::Mode::Repair ? repair::kStatusFixed
                                                                               : repair::kStatusNeedsRepair)
                             : !findings.empty() ? repair::kStatusWarning
                                                 : repair::kStatusOk;
        if (row.status != status || row.counter != table.counter || row.highest != table.highest ||
            row.findings != findings) {
            throw std::runtime_error(run + ": " + row.path + ": \"" + row.status + "\" (" +
                                     figuresText(row.counter, row.highest) + ") [" + row.findings +
                                     "], built for \"" + status + "\" (" +
                                     figuresText(table.counter, table.highest) + ") [" + findings + "]");
        }
    }
}

// A line of the console program: "<path>: <status> (<figures>)", the figures "counter C, highest H",
// "counter C -> H" (repaired) or "no auto-increment field". Anything else comes back with the whole
// line as its status and no figures, which no table's row matches.
RowFigures parseConsoleLine(const std::string& fullLine) {
    RowFigures row;
    row.status = fullLine;
    // A health check's findings follow the figures: "...); <code>: <text>; ...".
    std::string line = fullLine;
    if (const std::size_t close = fullLine.find("); "); close != std::string::npos) {
        row.findings = fullLine.substr(close + 3);
        line = fullLine.substr(0, close + 1);
    }
    const std::size_t colon = line.find(": ");
    const std::size_t open = line.rfind(" (");
    if (colon == std::string::npos || open == std::string::npos || open < colon || line.back() != ')') {
        return row;
    }
    const std::string figures = line.substr(open + 2, line.size() - open - 3);
    long long counter = 0;
    long long highest = 0;
    char end = 0;
    if (std::sscanf(figures.c_str(), "counter %lld, highest %lld%c", &counter, &highest, &end) == 2 ||
        std::sscanf(figures.c_str(), "counter %lld -> %lld%c", &counter, &highest, &end) == 2) {
        row.counter = static_cast<std::int32_t>(counter);
        row.highest = static_cast<std::int32_t>(highest);
    } else if (figures != "no auto-increment field") {
        return row;
    }
    row.path = line.substr(0, colon);
    row.status = line.substr(colon + 2, open - colon - 2);
    return row;
}

// 1 where a table lags (a repair fixes it: 0), or with --health where one holds values twice; else 0.
int expectedExitStatus(const Folder& folder, repair::ScanOptions::Mode mode) {
    switch (mode) {
        case repair::ScanOptions::Mode::Repair:
            return 0;
        case repair::ScanOptions::Mode::Check:
            return folder.lagging > 0 ? 1 : 0;
        case repair::ScanOptions::Mode::Health:
            return folder.lagging > 0 || folder.duplicated > 0 || (!folder.indexes && folder.keyed > 0) ? 1
                                                                                                        : 0;
        case repair::ScanOptions::Mode::Locks:
            return 0;
    }
    return 0;
}

FolderBenchArguments parseFolderBenchArguments(int argc, char** argv, std::string counts, const char* name) {
    FolderBenchArguments arguments{std::move(counts), 5, {}, false};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--answers-only") {
            arguments.answersOnly = true;
            continue;
        }
        if (i + 1 >= argc) {
            throw std::invalid_argument(arg + " needs a value (use --counts, --runs, --dir, --answers-only)");
        }
        const std::string value = argv[++i];
        if (arg == "--counts") {
            arguments.counts = value;
        } else if (arg == "--runs") {
            arguments.runs = std::stoi(value);
        } else if (arg == "--dir") {
            arguments.dir = value;
        } else {
            throw std::invalid_argument("unknown argument " + arg +
                                        " (use --counts, --runs, --dir, --answers-only)");
        }
    }
    if (arguments.runs < 1) {
        throw std::invalid_argument("--runs must be at least 1");
    }
    if (arguments.dir.empty()) {
        arguments.dir = std::filesystem::temp_directory_path() / name;
    }
    return arguments;
}

std::vector<RowFigures> readConsoleRows(const std::string& log, const Folder& folder) {
    std::vector<RowFigures> rows;
    std::FILE* lines = std::fopen(log.c_str(), "rb");
    if (lines == nullptr) {
        throw std::runtime_error("cannot read " + log);
    }
    const std::string prefix = vcl::JoinPath(folder.path, "");
    char line[4096];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        // The rows; the summary goes to the same file.
        if (text.rfind(prefix, 0) == 0) {
            rows.push_back(parseConsoleLine(text));
        }
    }
    std::fclose(lines);
    return rows;
}

}  // namespace tavrel_bench
