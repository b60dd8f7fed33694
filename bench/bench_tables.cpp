#include "bench_tables.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <stdexcept>

#include "table_builder.h"
#include "table_stream.h"

namespace tavrel_bench {

using tavrel_test::Record;
using tavrel_test::TableSpec;

namespace {

// A multiplier coprime with every record count used here gives a permutation of 0..n-1 that looks
// random enough for the shuffled auto-increment values of a table keyed on another field.
std::size_t shuffled(std::size_t i, std::size_t n) {
    constexpr std::uint64_t kStep = 2654435761u;  // prime, so coprime with n unless n is a multiple
    std::uint64_t step = kStep % n;
    while (n > 1 && std::gcd(step, std::uint64_t{n}) != 1) {
        ++step;
    }
    return static_cast<std::size_t>((std::uint64_t{i} * step + 7) % n);
}

// The kinds of 8-byte records: the auto-increment field and a Long.
bool isNarrow(Kind kind) {
    return kind == Kind::Ascending || kind == Kind::Shuffled || kind == Kind::Spread;
}

bool isShuffled(Kind kind) {
    return kind == Kind::OtherKey || kind == Kind::Shuffled || kind == Kind::Spread;
}

// The value of rank r (1..records) of a table's values: r itself, or for Spread the r-th of `records`
// values spread evenly from INT32_MIN + 1 (the lowest a non-blank value can be) upwards.
long long valueOfRank(const BenchTable& table, std::size_t rank) {
    if (table.kind != Kind::Spread) {
        return static_cast<long long>(rank);
    }
    const std::uint64_t step = ((std::uint64_t{1} << 32) - 2) / table.records;
    return -2147483647LL + static_cast<long long>((rank - 1) * step);
}

// The auto-increment value of each record as built, before any duplicate replaces it: the values of
// ranks 1..records, the highest at `highestRecord`. Shuffled, the ranks are a permutation of
// 1..records; the record that would hold the highest one swaps values with the record chosen to hold
// it.
class AutoIncValues {
  public:
    explicit AutoIncValues(const BenchTable& table) : table_(table), swapped_(table.highestRecord) {
        if (isShuffled(table.kind)) {
            while (shuffled(swapped_, table.records) != table.records - 1) {
                swapped_ = (swapped_ + 1) % table.records;
            }
        }
    }

    long long operator()(std::size_t i) const { return valueOfRank(table_, rank(i)); }

  private:
    std::size_t rank(std::size_t i) const {
        const std::size_t records = table_.records;
        const std::size_t top = table_.highestRecord;
        if (i == top) {
            return records;
        }
        if (isShuffled(table_.kind)) {
            return shuffled(i == swapped_ ? top : i, records) + 1;
        }
        // In order, with the highest value taken out of the end and put at `top`.
        return i < top ? i + 1 : i;
    }

    const BenchTable& table_;
    std::size_t swapped_;
};

// Duplicate pair k: the record among the first ones whose value is copied, and the record among the
// last ones that holds the copy; neither is the highest value's record.
std::size_t duplicateSource(const BenchTable& table, std::size_t k) {
    return k < table.highestRecord ? k : k + 1;
}
std::size_t duplicateCopy(const BenchTable& table, std::size_t k) {
    const std::size_t last = table.records - 1 - k;
    return last > table.highestRecord ? last : last - 1;
}

unsigned chooseBlockKiB(std::uint64_t bytes) {
    unsigned kib = 4;
    while (kib < 32 && bytes / (kib * 1024u) > 65000) {
        kib *= 2;
    }
    return kib;
}

}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::AutoIncKey:
            return "key=autoinc";
        case Kind::OtherKey:
            return "key=other";
        case Kind::Unkeyed:
            return "unkeyed";
        case Kind::NoAutoInc:
            return "no autoinc";
        case Kind::Ascending:
            return "8B ascending";
        case Kind::Shuffled:
            return "8B shuffled";
        case Kind::Spread:
            return "8B spread";
    }
    return "?";
}

BenchTable planBenchTable(Kind kind,
                          std::uint64_t bytes,
                          unsigned blockKiB,
                          std::int32_t lag,
                          std::size_t duplicated) {
    if (blockKiB == 0) {
        blockKiB = chooseBlockKiB(bytes);
    }
    BenchTable table;
    table.kind = kind;
    TableSpec& spec = table.spec;
    spec.blockSizeCode = static_cast<std::uint8_t>(blockKiB);
    // 50-byte records: a typical small business table; 8-byte ones: the most values per byte.
    switch (kind) {
        case Kind::AutoIncKey:
        case Kind::Unkeyed:
            spec.fields = {tavrel_test::autoIncField("Id"), tavrel_test::longField("Code"),
                           tavrel_test::alphaField("Name", 30), tavrel_test::numberField("Amount"),
                           tavrel_test::dateField("Day")};
            break;
        case Kind::OtherKey:
            spec.fields = {tavrel_test::longField("Code"), tavrel_test::autoIncField("Id"),
                           tavrel_test::alphaField("Name", 30), tavrel_test::numberField("Amount"),
                           tavrel_test::dateField("Day")};
            break;
        case Kind::Ascending:
        case Kind::Shuffled:
        case Kind::Spread:
            spec.fields = {tavrel_test::autoIncField("Id"), tavrel_test::longField("Code")};
            break;
        case Kind::NoAutoInc:
            spec.version = 9;
            spec.fields = {tavrel_test::longField("Code"), tavrel_test::longField("Ref"),
                           tavrel_test::alphaField("Name", 30), tavrel_test::numberField("Amount"),
                           tavrel_test::dateField("Day")};
            break;
    }
    spec.keyFields = kind == Kind::AutoIncKey || kind == Kind::OtherKey ? 1 : 0;
    table.blockSize = blockKiB * 1024u;
    table.blocks = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, (bytes > 2048 ? bytes - 2048 : 0) / table.blockSize));
    const std::size_t perBlock = tavrel_test::blockCapacity(spec);
    table.records = table.blocks * perBlock;
    // The middle record of the middle block; of the first block when there are only two.
    const std::size_t block = table.blocks >= 3 ? table.blocks / 2 : 0;
    table.highestRecord = table.blocks == 1 ? table.records / 2 : block * perBlock + perBlock / 2;
    if (kind != Kind::NoAutoInc) {
        table.highest = static_cast<std::int32_t>(valueOfRank(table, table.records));
        table.counter = table.highest - lag;
        // Pair k: the value of record k (or the next one that is not the highest's) again in record
        // records - 1 - k.
        if (2 * duplicated + 1 > table.records) {
            throw std::invalid_argument("a table of " + std::to_string(table.records) +
                                        " records cannot hold " + std::to_string(duplicated) +
                                        " duplicated values");
        }
        const AutoIncValues values(table);
        for (std::size_t k = 0; k < duplicated; ++k) {
            table.duplicates.push_back(static_cast<std::int32_t>(values(duplicateSource(table, k))));
        }
        std::sort(table.duplicates.begin(), table.duplicates.end());
    }
    spec.counter = table.counter;
    return table;
}

namespace {

// Record i of the table as written: the values each kind holds, with the duplicates in place.
std::function<Record(std::size_t)> benchRecords(const BenchTable& table) {
    // The records that hold a copy of another's value, and whose value they copy.
    std::map<std::size_t, std::size_t> copies;
    for (std::size_t k = 0; k < table.duplicates.size(); ++k) {
        copies[duplicateCopy(table, k)] = duplicateSource(table, k);
    }
    const Kind kind = table.kind;
    const std::int32_t day = tavrel_test::dayNumber(2001, 1, 1);
    return [kind, day, values = AutoIncValues(table), copies = std::move(copies)](std::size_t i) -> Record {
        const auto copy = copies.find(i);
        const long long autoInc = values(copy == copies.end() ? i : copy->second);
        const auto n = static_cast<long long>(i);
        const long long code = kind == Kind::OtherKey ? n * 3 + 1 : (n * 7919) % 100000;
        if (isNarrow(kind)) {
            return {Record::value_type(autoInc), Record::value_type(code)};
        }
        const Record::value_type first = kind == Kind::OtherKey || kind == Kind::NoAutoInc
                                             ? Record::value_type(code)
                                             : Record::value_type(autoInc);
        const Record::value_type second =
            kind == Kind::OtherKey ? Record::value_type(autoInc) : Record::value_type(code);
        return {first, second,
                i % 9 == 4 ? tavrel_test::blank : Record::value_type("Customer " + std::to_string(i % 1000)),
                static_cast<double>(n % 5000) * 1.25 - 100.0, static_cast<long long>(day + n % 3650)};
    };
}

}  // namespace

std::uint64_t writeBenchTable(const std::string& path, const BenchTable& table) {
    tavrel_test::streamTable(path, table.spec, table.records, benchRecords(table));
    return std::filesystem::file_size(path);
}

void writeBenchIndex(const std::string& path, const BenchTable& table) {
    tavrel_test::writeFile(path,
                           tavrel_test::buildPrimaryIndex(table.spec, table.records, benchRecords(table)));
}

std::uint64_t parseSize(const std::string& text) {
    std::size_t used = 0;
    const double number = std::stod(text, &used);
    std::uint64_t unit = 1;
    const std::string suffix = text.substr(used);
    if (suffix == "K" || suffix == "k") {
        unit = 1024;
    } else if (suffix == "M" || suffix == "m") {
        unit = 1024 * 1024;
    } else if (suffix == "G" || suffix == "g") {
        unit = 1024ull * 1024 * 1024;
    } else if (!suffix.empty()) {
        throw std::invalid_argument("size \"" + text + "\": use a number with K, M or G");
    }
    return static_cast<std::uint64_t>(number * static_cast<double>(unit));
}

std::string sizeName(std::uint64_t bytes) {
    if (bytes >= 1024ull * 1024 * 1024 && bytes % (1024ull * 1024 * 1024) == 0) {
        return std::to_string(bytes >> 30) + "G";
    }
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
        return std::to_string(bytes >> 20) + "M";
    }
    if (bytes >= 1024 && bytes % 1024 == 0) {
        return std::to_string(bytes >> 10) + "K";
    }
    return std::to_string(bytes);
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) {
            out.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

double median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t mid = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2.0;
}

}  // namespace tavrel_bench
