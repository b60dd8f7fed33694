// Ready-made TableSpecs for tests and benchmarks: every field type a level has, records with
// positive, negative, extreme and blank values, and a list of block layouts worth reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "table_builder.h"

namespace tavrel_test {

// The field types a level has: Alpha, Short, Number, Currency, Date everywhere; from level 5
// (version 10) on also AutoInc (first), Long, Time, Timestamp, Logical, BCD, Bytes, Memo, Graphic.
std::vector<FieldSpec> fieldsForLevel(std::uint8_t version);

// The value of `field` in row `row`: AutoInc row + 1; every 7th row (3, 10, ...) blank in every
// other field; odd rows negative; rows 1 and 2 hold the extremes of Short and Long.
Value sampleValue(const FieldSpec& field, std::size_t row);
std::vector<Record> sampleRecords(const std::vector<FieldSpec>& fields, std::size_t count);

// A table of `records` sample records with the fields of its level, counter = records. Keyed
// tables key on their first field (AutoInc from version 10, else Alpha) and are in key order.
TableSpec sampleTable(std::uint8_t version,
                      std::uint16_t keyFields,
                      std::uint8_t blockSizeCode,
                      std::size_t records);

// A named change to a sample table of 20 records with 1 KiB blocks: empty table, one record, one or
// three records per block, chains out of file order, empty blocks in the chain (also last), free
// blocks (also holding stale records), a file ending inside its last block, header sizes 4096 and
// 2500, extreme counters, another sort order.
struct Shape {
    std::string name;
    std::function<void(TableSpec&)> adjust;
};
std::vector<Shape> tableShapes();

// Password-protected variants of the sample table: password "123"; a long password with bytes above
// 0x7F ("Gr\xFC\xDF" "e" is "Grüße" in Windows-1252) and a chain out of file order; free blocks.
// kSamplePasswords lists the passwords they use.
std::vector<Shape> protectedTableShapes();
extern const std::vector<std::string> kSamplePasswords;

// Every shape above, plain and protected, on the sample table of 20 records with 1 KiB blocks, at
// versions 3, 4, 9, 11 and 12, keyed and unkeyed; each with a name for the test's trace.
struct ShapedTable {
    std::string name;
    TableSpec spec;
};
std::vector<ShapedTable> shapedSampleTables();

}  // namespace tavrel_test
