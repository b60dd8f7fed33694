// The tables the benchmarks read: three kinds of table with an auto-increment field, written with the
// table builder block by block, so that a table of any size never sits in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrel_bench {

enum class Kind {
    AutoIncKey,  // keyed on the auto-increment field: its records are in that field's order
    OtherKey,    // keyed on a Long field; the auto-increment values are shuffled over the records
    Unkeyed,     // no key, records in insertion order
    NoAutoInc,   // a level-4 table (no auto-increment field exists there), unkeyed
};

const char* kindName(Kind kind);

struct Generated {
    std::size_t records = 0;
    std::int32_t highest = 0;  // the highest auto-increment value written (0 for NoAutoInc)
    std::uint32_t blockSize = 0;
    std::uint64_t bytes = 0;
};

// Writes a table of `kind` of about `bytes` bytes (at least one block) with blocks of `blockKiB` KiB
// (0: 4 KiB, or the smallest power of two that keeps a table of that size under 65535 blocks). The
// counter equals the highest value, so a pass finds the table sound.
Generated writeBenchTable(const std::string& path, Kind kind, std::uint64_t bytes, unsigned blockKiB = 0);

// "1M", "200K", "1G", "4096": a size in bytes (K, M, G are powers of 1024).
std::uint64_t parseSize(const std::string& text);
std::string sizeName(std::uint64_t bytes);
std::vector<std::string> splitList(const std::string& text);

// The median of the samples (the mean of the middle two for an even count).
double median(std::vector<double> samples);

}  // namespace tavrel_bench
