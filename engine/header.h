// Reading and checking a table's header: the fixed part, the field descriptors and the field names.
#pragma once

#include <vector>

#include "engine/byte_source.h"
#include "engine/table.h"

namespace paradox {

struct Header {
    TableInfo info;
    std::vector<Field> fields;
};

// Reads the header of the table in `source` and checks everything in it that the engine relies on.
// Throws Error for anything that is not a readable Paradox table header. Does not look at the blocks
// and does not refuse encrypted tables (the caller decides).
Header readHeader(const ByteSource& source);

}  // namespace paradox
