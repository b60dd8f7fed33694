// How fast the engine finds the highest auto-increment value of a table, against reading the same file
// sequentially (the practical limit) and against pxlib, a peer reader; and how much memory each needs.
//
//   engine_bench [--sizes 1M,10M,100M,1G] [--runs 5] [--pxlib-max 10M] [--block-kib 0] [--dir DIR]
//
// For each size, three tables are written into a scratch folder (keyed on the auto-increment field,
// keyed on another field, unkeyed), streamed to disk a block at a time. All timings are warm: each file
// is read once before the runs, so it comes from the page cache. Each run times every method once, in
// turn; a case prints the median over the runs and its ratio to the sequential read of the same run.
// Peak memory (ru_maxrss) comes from one child process per method and table.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// pxlib's header declares C functions without a C++ guard.
extern "C" {
#include <paradox.h>
}

#include "bench_tables.h"
#include "engine/table.h"
#include "engine/table_health.h"
#include "table_stream.h"

namespace {

using namespace tavrel_bench;
using Clock = std::chrono::steady_clock;

// ---- the methods; each returns the highest value it found (or the bytes read), so nothing is idle

// Reads the whole file front to back through one 256 KiB buffer: what any reader must at least do. (The
// engine reads ahead in pieces of the same size; with 1 MiB the copy no longer stays in the CPU's cache
// and the baseline itself gets slower.)
std::int64_t sequentialRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    std::vector<char> buffer(256 * 1024);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        total += got + buffer[static_cast<std::size_t>(got) - 1];
    }
    ::close(fd);
    return total;
}

std::size_t autoIncField(const paradox::Table& table) {
    const auto field = table.firstAutoIncField();
    if (!field) {
        throw std::runtime_error(table.path() + " has no auto-increment field");
    }
    return *field;
}

// Table::maxInteger, the engine's answer: every block of the chain, every record.
std::int64_t engineScan(const std::string& path) {
    const paradox::Table table = paradox::Table::open(path);
    return table.maxInteger(autoIncField(table)).value_or(0);
}

void ignorePxlibMessage(pxdoc_t*, int, const char*, void*) {}

// pxlib: every record by number, its auto-increment value decoded by pxlib.
std::int64_t pxlibMax(const std::string& path) {
    pxdoc_t* doc = PX_new3(&ignorePxlibMessage, nullptr, nullptr, nullptr, nullptr);
    if (doc == nullptr || PX_open_file(doc, path.c_str()) != 0) {
        throw std::runtime_error("pxlib cannot open " + path);
    }
    const int fields = PX_get_num_fields(doc);
    pxfield_t* field = PX_get_fields(doc);
    int offset = 0;
    int width = 0;
    for (int i = 0; i < fields; ++i) {
        if (field[i].px_ftype == pxfAutoInc) {
            width = field[i].px_flen;
            break;
        }
        offset += field[i].px_flen;
    }
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(doc)));
    long highest = 0;
    const int records = PX_get_num_records(doc);
    for (int i = 0; i < records; ++i) {
        if (PX_get_record(doc, i, record.data()) == nullptr) {
            throw std::runtime_error("pxlib cannot read record " + std::to_string(i) + " of " + path);
        }
        long value = 0;
        if (PX_get_data_long(doc, record.data() + offset, width, &value) > 0 && value > highest) {
            highest = value;
        }
    }
    PX_close(doc);
    PX_delete(doc);
    return highest;
}

// checkHealth: the scan's walk, also counting the records and looking for duplicated values. The bench
// tables are sound, so anything it finds is a fault.
std::int64_t engineHealth(const std::string& path) {
    const paradox::Table table = paradox::Table::open(path);
    const paradox::TableHealth health = paradox::checkHealth(table);
    if (health.recordCountDiffers() || health.hasDuplicates() || health.nearFull() || health.passes != 1) {
        throw std::runtime_error("the health check finds faults in the sound table " + path);
    }
    return health.highest.value_or(0);
}

// checkHealth on any table, whatever it finds (for the peak memory of the bounded duplicate search).
std::int64_t engineHealthAny(const std::string& path) {
    return paradox::checkHealth(paradox::Table::open(path)).passes;
}

struct Method {
    const char* name;
    std::int64_t (*run)(const std::string&);
};
const Method kMethods[] = {
    {"read", &sequentialRead},        {"scan", &engineScan}, {"pxlib", &pxlibMax}, {"health", &engineHealth},
    {"health-any", &engineHealthAny},
};

const Method& methodNamed(const std::string& name) {
    for (const Method& method : kMethods) {
        if (name == method.name) {
            return method;
        }
    }
    throw std::invalid_argument("no method " + name);
}

double timeOnce(const Method& method, const std::string& path, std::int64_t expected, bool checkValue) {
    const auto start = Clock::now();
    const std::int64_t got = method.run(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (checkValue && got != expected) {
        throw std::runtime_error(std::string(method.name) + " found " + std::to_string(got) + " in " + path +
                                 ", expected " + std::to_string(expected));
    }
    return ms;
}

// Peak resident memory (KiB) of a fresh process that runs `method` once on `path`.
long peakKiB(const std::string& self, const Method& method, const std::string& path) {
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::execl(self.c_str(), self.c_str(), "--child", method.name, path.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(std::string("the child measuring ") + method.name + " failed");
    }
    return usage.ru_maxrss;
}

struct Options {
    std::vector<std::uint64_t> sizes;
    int runs = 5;
    std::uint64_t pxlibMax = 10ull << 20;
    unsigned blockKiB = 0;
    std::string dir;
};

Options parse(int argc, char** argv) {
    Options options;
    std::string sizes = "1M,10M,100M,1G";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--sizes") {
            sizes = value();
        } else if (arg == "--runs") {
            options.runs = std::stoi(value());
        } else if (arg == "--pxlib-max") {
            options.pxlibMax = parseSize(value());
        } else if (arg == "--block-kib") {
            options.blockKiB = static_cast<unsigned>(std::stoul(value()));
        } else if (arg == "--dir") {
            options.dir = value();
        } else {
            throw std::invalid_argument("unknown argument " + arg +
                                        " (use --sizes, --runs, --pxlib-max, --block-kib, --dir)");
        }
    }
    for (const std::string& size : splitList(sizes)) {
        options.sizes.push_back(parseSize(size));
    }
    if (options.runs < 1) {
        throw std::invalid_argument("--runs must be at least 1");
    }
    return options;
}

// The health check beside the scan: the same sizes and kinds, each table written again, timed against
// the sequential read and the scan of the same run.
void healthBench(const Options& options, const std::string& self, const std::filesystem::path& dir) {
    std::printf(
        "\nhealth = paradox::checkHealth (highest value, records along the chain, duplicated values, block "
        "count)\n"
        "  speed = read time / method time; health/scan = health time / scan time\n\n");
    std::printf("%-6s %-12s %4s %10s | %9s %9s %9s | %6s %6s %6s | %6s %6s %6s\n", "size", "kind", "blk",
                "records", "read ms", "scan ms", "health ms", "scan", "health", "health", "peak", "peak",
                "peak");
    std::printf("%-6s %-12s %4s %10s | %9s %9s %9s | %6s %6s %6s | %6s %6s %6s\n", "", "", "KiB", "", "", "",
                "", "speed", "speed", "/scan", "read", "scan", "health");
    std::fflush(stdout);
    for (const std::uint64_t size : options.sizes) {
        for (const Kind kind : {Kind::AutoIncKey, Kind::OtherKey, Kind::Unkeyed}) {
            const std::string path =
                (dir / (sizeName(size) + "-health-" + std::to_string(static_cast<int>(kind)) + ".db"))
                    .string();
            const Generated table = writeBenchTable(path, kind, size, options.blockKiB);
            sequentialRead(path);  // into the page cache
            std::vector<double> read, scan, health;
            for (int run = 0; run < options.runs; ++run) {
                read.push_back(timeOnce(methodNamed("read"), path, 0, false));
                scan.push_back(timeOnce(methodNamed("scan"), path, table.highest, true));
                health.push_back(timeOnce(methodNamed("health"), path, table.highest, true));
            }
            const double readMs = median(read);
            const double scanMs = median(scan);
            const double healthMs = median(health);
            std::printf("%-6s %-12s %4u %10zu | %9.2f %9.2f %9.2f | %6.2f %6.2f %6.2f | %6ld %6ld %6ld\n",
                        sizeName(size).c_str(), kindName(kind), table.blockSize / 1024, table.records, readMs,
                        scanMs, healthMs, readMs / scanMs, readMs / healthMs, healthMs / scanMs,
                        peakKiB(self, methodNamed("read"), path), peakKiB(self, methodNamed("scan"), path),
                        peakKiB(self, methodNamed("health"), path));
            std::fflush(stdout);
            std::filesystem::remove(path);
        }
    }
}

// The duplicate search's bounded case (HEALTH_SPREAD=<size>, e.g. 100M): a table of records that hold
// nothing but an auto-increment value, the values distinct and spread evenly over the whole 32-bit
// range, so that every bucket of the search gets some and, past about 20 MiB of table, they no longer
// fit the memory budget together: the check then takes several walks. Timed once, with its peak.
void healthSpreadBench(const std::string& self, const std::filesystem::path& dir) {
    const char* sizeText = std::getenv("HEALTH_SPREAD");
    if (sizeText == nullptr || *sizeText == '\0') {
        return;
    }
    const std::uint64_t size = parseSize(sizeText);
    tavrel_test::TableSpec spec;
    spec.fields = {tavrel_test::autoIncField("Id")};
    spec.blockSizeCode = 4;
    while (spec.blockSizeCode < 32 && size / (spec.blockSizeCode * 1024u) > 65000) {
        spec.blockSizeCode = static_cast<std::uint8_t>(spec.blockSizeCode * 2);
    }
    const std::uint64_t blocks = std::max<std::uint64_t>(1, size / (spec.blockSizeCode * 1024u));
    const std::size_t records = static_cast<std::size_t>(blocks * tavrel_test::blockCapacity(spec));
    // An odd multiplier permutes the 32-bit images; i + 1 keeps clear of image 0, the blank.
    const auto value = [](std::size_t i) {
        const auto image = static_cast<std::uint32_t>((i + 1) * 2654435761u);
        return static_cast<std::int32_t>(static_cast<std::int64_t>(image) - 0x80000000LL);
    };
    std::int32_t highest = INT32_MIN;
    for (std::size_t i = 0; i < records; ++i) {
        highest = std::max(highest, value(i));
    }
    spec.counter = highest;
    const std::string path = (dir / (sizeName(size) + "-spread.db")).string();
    tavrel_test::streamTable(path, spec, records, [&](std::size_t i) -> tavrel_test::Record {
        return {static_cast<long long>(value(i))};
    });
    sequentialRead(path);
    const double readMs = timeOnce(methodNamed("read"), path, 0, false);
    const auto start = Clock::now();
    const paradox::TableHealth health = paradox::checkHealth(paradox::Table::open(path));
    const double healthMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (health.highest != highest || health.hasDuplicates() || health.chainRecords != records) {
        throw std::runtime_error("the health check is wrong about the spread table " + path);
    }
    std::printf(
        "\nspread  %s, %zu distinct values over the whole range: read %.2f ms, health %.2f ms (%.1f x read) "
        "in %u walks, peak %ld KiB (read %ld KiB)\n",
        sizeName(size).c_str(), records, readMs, healthMs, healthMs / readMs, health.passes,
        peakKiB(self, methodNamed("health-any"), path), peakKiB(self, methodNamed("read"), path));
    std::fflush(stdout);
    std::filesystem::remove(path);
}

int benchMain(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        // The answer must not be thrown away unseen, or the work could be too.
        return methodNamed(argv[2]).run(argv[3]) == -1 ? 2 : 0;
    }
    const Options options = parse(argc, argv);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::filesystem::path dir =
        options.dir.empty()
            ? std::filesystem::temp_directory_path() / ("tavrel-engine-bench-" + std::to_string(::getpid()))
            : std::filesystem::path(options.dir);
    std::filesystem::create_directories(dir);

    std::printf("engine_bench: %d runs per case, medians; page cache warm (each file read once first).\n",
                options.runs);
    std::printf(
        "  read  = the file read front to back through a 256 KiB buffer (the baseline)\n"
        "  scan  = Table::maxInteger, every block and record along the chain\n"
        "  pxlib = pxlib (Debian pxlib-dev), PX_get_record and PX_get_data_long on every record (sizes up to "
        "%s)\n"
        "  speed = read time / method time (1.00 = as fast as reading the file); x = pxlib / scan\n"
        "  peak  = ru_maxrss of a fresh process running the method once (KiB)\n\n",
        sizeName(options.pxlibMax).c_str());
    std::printf("%-6s %-12s %4s %10s | %9s %9s %9s | %6s %7s | %6s %6s %6s\n", "size", "kind", "blk",
                "records", "read ms", "scan ms", "pxlib ms", "scan", "pxlib", "peak", "peak", "peak");
    std::printf("%-6s %-12s %4s %10s | %9s %9s %9s | %6s %7s | %6s %6s %6s\n", "", "", "KiB", "", "", "", "",
                "speed", "x", "read", "scan", "pxlib");
    std::fflush(stdout);

    for (const std::uint64_t size : options.sizes) {
        for (const Kind kind : {Kind::AutoIncKey, Kind::OtherKey, Kind::Unkeyed}) {
            const std::string path =
                (dir / (sizeName(size) + "-" + std::to_string(static_cast<int>(kind)) + ".db")).string();
            const Generated table = writeBenchTable(path, kind, size, options.blockKiB);
            const bool withPxlib = size <= options.pxlibMax;
            sequentialRead(path);  // into the page cache
            std::vector<double> read, scan, px;
            for (int run = 0; run < options.runs; ++run) {
                read.push_back(timeOnce(methodNamed("read"), path, 0, false));
                scan.push_back(timeOnce(methodNamed("scan"), path, table.highest, true));
                if (withPxlib) {
                    px.push_back(timeOnce(methodNamed("pxlib"), path, table.highest, true));
                }
            }
            const double readMs = median(read);
            const double scanMs = median(scan);
            const double pxMs = median(px);
            const long peakRead = peakKiB(self, methodNamed("read"), path);
            const long peakScan = peakKiB(self, methodNamed("scan"), path);
            const long peakPx = withPxlib ? peakKiB(self, methodNamed("pxlib"), path) : 0;
            char pxText[32] = "-";
            char pxRatio[32] = "-";
            char pxPeak[32] = "-";
            if (withPxlib) {
                std::snprintf(pxText, sizeof pxText, "%.2f", pxMs);
                std::snprintf(pxRatio, sizeof pxRatio, "%.1f", pxMs / scanMs);
                std::snprintf(pxPeak, sizeof pxPeak, "%ld", peakPx);
            }
            std::printf("%-6s %-12s %4u %10zu | %9.2f %9.2f %9s | %6.2f %7s | %6ld %6ld %6s\n",
                        sizeName(size).c_str(), kindName(kind), table.blockSize / 1024, table.records, readMs,
                        scanMs, pxText, readMs / scanMs, pxRatio, peakRead, peakScan, pxPeak);
            std::fflush(stdout);
            std::filesystem::remove(path);
        }
    }
    healthBench(options, self, dir);
    healthSpreadBench(self, dir);
    if (options.dir.empty()) {
        std::filesystem::remove_all(dir);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return benchMain(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "engine_bench: %s\n", error.what());
        return 1;
    }
}
