// Writes large tables block by block, for benchmarks: the header comes from the table builder, the
// records from a generator, and no more than one block is ever held in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "table_builder.h"

namespace tavrel_test {

// Writes a table of `recordCount` records to `path` (created or replaced). `spec` gives everything but
// the records: spec.records must be empty, and the layout is the default one (blocks 1, 2, ... in file
// order, spec.recordsPerBlock records per block, default as many as fit), and no password. `record(i)`
// returns record i, in key order for a keyed table. The file is byte for byte what writeTable() would write
// for the same TableSpec with those records. Throws std::invalid_argument for one the streamed layout cannot
// honour.
void streamTable(const std::string& path,
                 const TableSpec& spec,
                 std::size_t recordCount,
                 const std::function<Record(std::size_t)>& record);

}  // namespace tavrel_test
