// How fast the engine finds the highest auto-increment value of a table, against reading the same file
// sequentially (the practical limit) and against pxlib, a peer reader; and how much memory each needs.
//
//   engine_bench [--sizes 1M,10M,100M,1G] [--runs 5] [--pxlib-max 10M] [--block-kib 0] [--dir DIR]
//                [--kinds all] [--answers-only]
//
// For each size, six tables are written into a scratch folder (keyed on the auto-increment field,
// keyed on another field with the values shuffled, unkeyed; and of 8-byte records, the most values a
// table of that size holds: ascending, shuffled, spread over the 32-bit range; see bench_tables.h),
// streamed to disk a block at a time; --kinds picks some of them by number (0-5, in that order). Each
// holds its highest value in a middle block, so that a reader that skips blocks answers too low, and
// 50 values twice (a quarter of its records where it has fewer than 200), each among the first and
// again among the last records, so that a health walk that misses duplicates far apart answers
// wrong. All timings are warm: each file
// is read once before the runs, so it comes from the page cache, and each timed sample follows an
// untimed read. A sample is one call, or on small tables as many calls back to back as take about
// 20 ms to read the file, timed together. Each run takes a sample of the read and of the scan, taking
// turns at going first, then pxlib runs as often; a case prints the medians per call and their ratios
// to the sequential read.
// Every call proves its work: its answer must be the value the table was built with, and the process
// must have read at least the file's size per call (the kernel's count of bytes read). A method faster
// than the read (beyond 5% of noise) is impossible: the row is flagged and the program fails. Peak
// memory (ru_maxrss) comes from one child process per method and table. With --answers-only (the quick
// run ctest makes), every answer is checked the same, but no figure fails the run: on a busy machine a
// single short sample proves nothing about speed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

namespace {

using namespace tavrel_bench;
using Clock = std::chrono::steady_clock;

// ---- the methods; each returns the highest value it found (or the bytes read), so nothing is idle

// The buffer sizes the sequential read may use; the fastest on each table is the baseline.
constexpr std::size_t kReadBuffers[] = {64 * 1024, 128 * 1024, 256 * 1024, 1024 * 1024};

// Reads the whole file front to back through one buffer, allocated once for the process (a fresh
// buffer per call would add the kernel's zero-filling of its pages to every read): what any reader
// must at least do.
class PlainRead {
  public:
    void useBuffer(std::size_t bytes) { size_ = bytes; }
    std::size_t bufferBytes() const noexcept { return size_; }

    std::int64_t operator()(const std::string& path) {
        if (buffer_.size() < size_) {
            buffer_.assign(size_, 0);
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw std::runtime_error("cannot open " + path);
        }
        std::int64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(fd, buffer_.data(), size_);
            if (got <= 0) {
                break;
            }
            total += got + buffer_[static_cast<std::size_t>(got) - 1];
        }
        ::close(fd);
        return total;
    }

  private:
    std::size_t size_ = 256 * 1024;
    std::vector<char> buffer_;
};

PlainRead plainRead;

std::int64_t sequentialRead(const std::string& path) {
    return plainRead(path);
}

// The kernel's count of the bytes this process has read through read() and its kin (rchar), page
// cache hits included.
std::uint64_t bytesReadSoFar() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) {
        throw std::runtime_error("cannot open /proc/self/io: no count of the bytes a method reads");
    }
    unsigned long long rchar = 0;
    const int found = std::fscanf(io, "rchar: %llu", &rchar);
    std::fclose(io);
    if (found != 1) {
        throw std::runtime_error("/proc/self/io has no rchar line");
    }
    return rchar;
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

// The table the health check's answers are checked against (none in a child that only measures memory).
const BenchTable* healthExpected = nullptr;

// Walks over the table the last health check took (see TableHealth::passes).
unsigned healthPasses = 0;

// paradox::checkHealth, the health check's walk: the highest value, the records along the chain and
// the duplicated values in one walk. The records must be the header's count, and the duplicates
// exactly the ones the table was built with: their number and the smallest of them.
std::int64_t engineHealth(const std::string& path) {
    const paradox::Table table = paradox::Table::open(path);
    const paradox::TableHealth health = paradox::checkHealth(table);
    healthPasses = health.passes;
    if (health.recordCountDiffers()) {
        throw std::runtime_error("the health check counted " + std::to_string(health.chainRecords) +
                                 " records in " + path + ", whose header says " +
                                 std::to_string(health.headerRecords));
    }
    if (healthExpected != nullptr) {
        const std::vector<std::int32_t>& built = healthExpected->duplicates;
        const std::vector<std::int32_t> shown(
            built.begin(),
            built.begin() + static_cast<std::ptrdiff_t>(std::min(built.size(), paradox::kShownDuplicates)));
        if (health.duplicatedValues != built.size() || health.firstDuplicates != shown) {
            std::string first;
            for (const std::int32_t value : health.firstDuplicates) {
                first += " " + std::to_string(value);
            }
            throw std::runtime_error("the health check found " + std::to_string(health.duplicatedValues) +
                                     " duplicated values (first:" + first + ") in " + path + ", built with " +
                                     std::to_string(built.size()));
        }
    }
    return health.highest.value_or(0);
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

struct Method {
    const char* name;
    std::int64_t (*run)(const std::string&);
};
const Method kMethods[] = {
    {"read", &sequentialRead},
    {"scan", &engineScan},
    {"health", &engineHealth},
    {"pxlib", &pxlibMax},
};

const Method& methodNamed(const std::string& name) {
    for (const Method& method : kMethods) {
        if (name == method.name) {
            return method;
        }
    }
    throw std::invalid_argument("no method " + name);
}

// One sample: `calls` calls of `method` on `table` back to back, timed together; returns the time per
// call. Small tables take several calls per sample, so that a sample lasts long enough for a moment the
// processor spends elsewhere (on a shared machine a few milliseconds at a time) not to decide it. Each
// call's answer must be the highest value (except the read's), and the process must have read at least
// the file's size per call.
double timeSample(const Method& method,
                  const std::string& path,
                  const BenchTable& table,
                  std::uint64_t bytes,
                  int calls) {
    // Every sample starts alike: the file just read, so that none of them finds it in the processor's
    // caches more than another (a call after pxlib's would find nothing there, a call after the read
    // much of a small file).
    sequentialRead(path);
    std::vector<std::int64_t> answers(static_cast<std::size_t>(calls));
    const std::uint64_t readBefore = bytesReadSoFar();
    const auto start = Clock::now();
    for (std::int64_t& answer : answers) {
        answer = method.run(path);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const std::uint64_t read = bytesReadSoFar() - readBefore;
    for (const std::int64_t got : answers) {
        if (method.run != &sequentialRead && got != table.highest) {
            throw std::runtime_error(std::string(method.name) + " found " + std::to_string(got) + " in " +
                                     path + ", built with " + std::to_string(table.highest) + " (in record " +
                                     std::to_string(table.highestRecord + 1) + " of " +
                                     std::to_string(table.records) + ")");
        }
    }
    if (read < bytes * static_cast<std::uint64_t>(calls)) {
        throw std::runtime_error(std::string(method.name) + " read " + std::to_string(read) + " bytes of " +
                                 path + " in " + std::to_string(calls) + " calls; the file has " +
                                 std::to_string(bytes));
    }
    return ms / calls;
}

// How long a sample should last at least.
constexpr double kSampleMs = 20.0;

// Times each buffer size of the sequential read a few times on `path` and keeps the fastest for it;
// returns that read's time (ms).
double chooseReadBuffer(const std::string& path) {
    double best = 0;
    std::size_t bestBytes = kReadBuffers[0];
    for (const std::size_t bytes : kReadBuffers) {
        plainRead.useBuffer(bytes);
        std::vector<double> samples;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            sequentialRead(path);
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double ms = median(samples);
        if (best == 0 || ms < best) {
            best = ms;
            bestBytes = bytes;
        }
    }
    plainRead.useBuffer(bestBytes);
    return best;
}

// Peak resident memory (KiB) of a fresh process that runs `method` once on `path` (the read with a
// buffer of `readBuffer` bytes, if not 0).
long peakKiB(const std::string& self, const Method& method, const std::string& path, std::size_t readBuffer) {
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const std::string buffer = std::to_string(readBuffer);
        ::execl(self.c_str(), self.c_str(), "--child", method.name, path.c_str(),
                readBuffer > 0 ? buffer.c_str() : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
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
    std::vector<int> kinds;
    bool answersOnly = false;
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
        } else if (arg == "--kinds") {
            for (const std::string& kind : splitList(value())) {
                options.kinds.push_back(std::stoi(kind));
            }
        } else if (arg == "--answers-only") {
            options.answersOnly = true;
        } else {
            throw std::invalid_argument(
                "unknown argument " + arg +
                " (use --sizes, --runs, --pxlib-max, --block-kib, --dir, --kinds, --answers-only)");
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

// A method's speed against the read; above this, the read was not the fastest possible and every
// ratio of its row flatters the method.
constexpr double kImpossibleSpeed = 1.05;

// Values each table holds twice (fewer in a table of under 4 times as many records).
constexpr std::size_t kDuplicated = 50;

// The kinds of table, in the order --kinds numbers them.
constexpr Kind kKinds[] = {Kind::AutoIncKey, Kind::OtherKey, Kind::Unkeyed,
                           Kind::Ascending,  Kind::Shuffled, Kind::Spread};

int benchMain(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--child") {
        if (argc == 5) {
            plainRead.useBuffer(std::stoul(argv[4]));
        }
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
        "  read  = the file read front to back with read() through one buffer allocated once (the "
        "baseline);\n"
        "          buf = its size, the fastest of 64, 128, 256 and 1024 KiB on this table\n"
        "  scan  = Table::maxInteger, every block and record along the chain\n"
        "  health = paradox::checkHealth: the same walk, also counting records and duplicated values\n"
        "  pxlib = pxlib (Debian pxlib-dev), PX_get_record and PX_get_data_long on every record (sizes up to "
        "%s)\n"
        "  speed = read time / scan time (1.00 = as fast as reading the file; above %.2f: \"!\", "
        "impossible);\n"
        "          x = pxlib / scan; calls = calls per timed sample (about %.0f ms of reading; pxlib 1)\n"
        "  every call checked: the highest value as built (in a middle block), and at least the file's size "
        "read;\n"
        "          health: also the record count and the %zu values built twice (first and last records)\n"
        "  h/s   = health time / scan time; walks = the walks over the table the health check took\n"
        "  peak  = ru_maxrss of a fresh process running the method once (KiB)\n\n",
        sizeName(options.pxlibMax).c_str(), kImpossibleSpeed, kSampleMs, kDuplicated);
    std::printf("%-6s %-12s %4s %10s | %4s %5s %9s %9s %9s %9s | %7s %7s %7s %5s %5s | %6s %6s %6s %6s\n",
                "size", "kind", "blk", "records", "buf", "calls", "read ms", "scan ms", "health ms",
                "pxlib ms", "scan", "health", "pxlib", "h/s", "walks", "peak", "peak", "peak", "peak");
    std::printf("%-6s %-12s %4s %10s | %4s %5s %9s %9s %9s %9s | %7s %7s %7s %5s %5s | %6s %6s %6s %6s\n", "",
                "", "KiB", "", "KiB", "", "", "", "", "", "speed", "speed", "x", "", "", "read", "scan",
                "health", "pxlib");
    std::fflush(stdout);

    std::vector<std::string> impossible;
    for (const std::uint64_t size : options.sizes) {
        for (std::size_t number = 0; number < std::size(kKinds); ++number) {
            if (!options.kinds.empty() && std::find(options.kinds.begin(), options.kinds.end(),
                                                    static_cast<int>(number)) == options.kinds.end()) {
                continue;
            }
            const Kind kind = kKinds[number];
            const std::string path =
                (dir / (sizeName(size) + "-" + std::to_string(static_cast<int>(kind)) + ".db")).string();
            const std::size_t duplicated =
                std::min(kDuplicated, planBenchTable(kind, size, options.blockKiB).records / 4);
            const BenchTable table = planBenchTable(kind, size, options.blockKiB, 0, duplicated);
            healthExpected = &table;
            const std::uint64_t bytes = writeBenchTable(path, table);
            const bool withPxlib = size <= options.pxlibMax;
            sequentialRead(path);  // into the page cache
            const double readEstimate = chooseReadBuffer(path);
            // As many calls per sample as make about kSampleMs of reading (at most 1000).
            const int calls = static_cast<int>(std::clamp(std::ceil(kSampleMs / readEstimate), 1.0, 1000.0));
            // The read and the scan take turns at going first. pxlib runs after them: the first reads
            // after its long run, with much memory touched, take twice as long, which would slow whichever
            // method came next.
            // The peaks first: a child's ru_maxrss also counts what this process held when it forked
            // (until the child's exec), which the timed runs below would raise.
            const long peakRead = peakKiB(self, methodNamed("read"), path, plainRead.bufferBytes());
            const long peakScan = peakKiB(self, methodNamed("scan"), path, 0);
            const long peakHealth = peakKiB(self, methodNamed("health"), path, 0);
            const long peakPx = withPxlib ? peakKiB(self, methodNamed("pxlib"), path, 0) : 0;
            std::vector<double> read, scan, health, px;
            for (int run = 0; run < options.runs; ++run) {
                if (run % 2 == 0) {
                    read.push_back(timeSample(methodNamed("read"), path, table, bytes, calls));
                }
                scan.push_back(timeSample(methodNamed("scan"), path, table, bytes, calls));
                health.push_back(timeSample(methodNamed("health"), path, table, bytes, calls));
                if (run % 2 == 1) {
                    read.push_back(timeSample(methodNamed("read"), path, table, bytes, calls));
                }
            }
            for (int run = 0; withPxlib && run < options.runs; ++run) {
                px.push_back(timeSample(methodNamed("pxlib"), path, table, bytes, 1));
            }
            const double readMs = median(read);
            const double scanMs = median(scan);
            const double healthMs = median(health);
            const double pxMs = median(px);
            const std::string caseName = sizeName(size) + " " + kindName(kind);
            const auto speedText = [&](const char* method, double ms) {
                const double speed = readMs / ms;
                char text[32];
                std::snprintf(text, sizeof text, "%.2f%s", speed, speed > kImpossibleSpeed ? "!" : "");
                if (speed > kImpossibleSpeed) {
                    impossible.push_back(caseName + ": " + method + " speed " + text);
                }
                return std::string(text);
            };
            const std::string scanSpeed = speedText("scan", scanMs);
            const std::string healthSpeed = speedText("health", healthMs);
            char pxText[32] = "-";
            char pxRatio[32] = "-";
            char pxPeak[32] = "-";
            if (withPxlib) {
                speedText("pxlib", pxMs);
                std::snprintf(pxText, sizeof pxText, "%.2f", pxMs);
                std::snprintf(pxRatio, sizeof pxRatio, "%.1f", pxMs / scanMs);
                std::snprintf(pxPeak, sizeof pxPeak, "%ld", peakPx);
            }
            std::printf(
                "%-6s %-12s %4u %10zu | %4zu %5d %9.3f %9.3f %9.3f %9s | %7s %7s %7s %5.2f %5u | %6ld %6ld "
                "%6ld "
                "%6s\n",
                sizeName(size).c_str(), kindName(kind), table.blockSize / 1024, table.records,
                plainRead.bufferBytes() / 1024, calls, readMs, scanMs, healthMs, pxText, scanSpeed.c_str(),
                healthSpeed.c_str(), pxRatio, healthMs / scanMs, healthPasses, peakRead, peakScan, peakHealth,
                pxPeak);
            std::fflush(stdout);
            healthExpected = nullptr;
            std::filesystem::remove(path);
        }
    }
    if (options.dir.empty()) {
        std::filesystem::remove_all(dir);
    }
    if (!impossible.empty()) {
        std::printf(
            "\n%s: faster than reading the file, which no reader can be: the baseline is wrong "
            "(or the method skipped work that the checks missed), and these figures are not valid:\n",
            options.answersOnly ? "NOTE (answers only: not a failure)" : "WARNING");
        for (const std::string& line : impossible) {
            std::printf("  %s\n", line.c_str());
        }
        return options.answersOnly ? 0 : 1;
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
