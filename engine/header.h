// Reading and checking a table's header: the fixed part, the field descriptors and the field names.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/byte_source.h"
#include "engine/layout.h"
#include "engine/table.h"

namespace paradox {

struct Header {
    TableInfo info;
    std::vector<Field> fields;
    // The fixed header's bytes as read: what a writer changes when it inserts (the record count, the
    // block counts, the last block, the counter) is all in here.
    std::array<std::uint8_t, layout::kFixedHeaderEnd> fixed{};
};

// Reads the header of the table in `source` and checks everything in it that the engine relies on.
// Throws Error for anything that is not a readable Paradox table header. Does not look at the blocks
// and does not refuse encrypted tables (the caller decides).
Header readHeader(const ByteSource& source);

}  // namespace paradox
