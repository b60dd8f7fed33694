// The tables the benchmarks read: three kinds of table with an auto-increment field, written with the
// table builder block by block, so that a table of any size never sits in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table_builder.h"

namespace tavrel_bench {

enum class Kind {
    AutoIncKey,  // keyed on the auto-increment field: in that field's order but a few (see BenchTable)
    OtherKey,    // keyed on a Long field; the auto-increment values are shuffled over the records
    Unkeyed,     // no key, records in insertion order
    NoAutoInc,   // a level-4 table (no auto-increment field exists there), unkeyed
    // 8-byte records (the auto-increment field and a Long), unkeyed: the most values a table of its
    // size holds (2^27 in 1 GiB).
    Ascending,  // the values 1..n in insertion order
    Shuffled,   // the same values shuffled over the records (as in a table keyed on another field)
    Spread,     // n values spread evenly over the whole 32-bit range (negative ones too), shuffled
};

const char* kindName(Kind kind);

// A bench table as planned: what it holds, before or without writing it. The same arguments always
// give the same table, so a folder written by an earlier run is described without reading it.
struct BenchTable {
    Kind kind = Kind::NoAutoInc;
    tavrel_test::TableSpec spec;  // without records: they come from a generator as the file is written
    std::size_t records = 0;
    std::size_t blocks = 0;
    std::uint32_t blockSize = 0;
    // The highest auto-increment value (0 for NoAutoInc) and the record that holds it: in a block that
    // is neither the first nor the last one (the first of two; the only one of one), so that a reader
    // that looks at one end of the table answers too low. In a table keyed on the auto-increment field
    // this one record breaks the key order, as in a damaged table.
    std::int32_t highest = 0;
    std::size_t highestRecord = 0;
    // The header counter: `highest` minus the lag asked for (0 for NoAutoInc, whose header bytes are no
    // counter).
    std::int32_t counter = 0;
    // Auto-increment values held by two records each, ascending: the value of one of the first records
    // is also stored in one of the last records (in place of that record's own), so that each pair
    // lies in the first and the last block, as far apart as the table allows. A health walk that looks
    // for duplicates only among neighbours, or not at all, misses them. Never the highest value. In a
    // table keyed on the auto-increment field each copy breaks the key order too.
    std::vector<std::int32_t> duplicates;
};

// Plans a table of `kind` of about `bytes` bytes (at least one block) with blocks of `blockKiB` KiB
// (0: 4 KiB, or the smallest power of two that keeps a table of that size under 65535 blocks), whose
// counter lags `lag` behind its highest value (0: sound), with `duplicated` values held twice (none for
// NoAutoInc).
BenchTable planBenchTable(Kind kind,
                          std::uint64_t bytes,
                          unsigned blockKiB = 0,
                          std::int32_t lag = 0,
                          std::size_t duplicated = 0);

// Writes the table to `path` (created or replaced); returns the file's size.
std::uint64_t writeBenchTable(const std::string& path, const BenchTable& table);
// Writes the primary index (.PX) of a keyed table to `path`, as the table builder lays it out for the
// table writeBenchTable writes.
void writeBenchIndex(const std::string& path, const BenchTable& table);

// "1M", "200K", "1G", "4096": a size in bytes (K, M, G are powers of 1024).
std::uint64_t parseSize(const std::string& text);
std::string sizeName(std::uint64_t bytes);
std::vector<std::string> splitList(const std::string& text);

// The median of the samples (the mean of the middle two for an even count).
double median(std::vector<double> samples);

}  // namespace tavrel_bench
