// What a secondary index's header says about its table. A secondary index is a pair of files: the
// index data (.Xnn for one field, .XGn for a composite or case-insensitive one) and its upper level
// (.Ynn, .YGn). Only the data file's header matters here:
//
//   file type  kind
//   3, 6       .Xnn, .XGn that the engine does not keep current: rebuilt when a query uses them, so
//              their record count may lag the table's without anything being wrong
//   5, 8       .Xnn, .XGn kept current with every change: the header's record count (0x06) is the
//              table's record count
//   4, 7       .Ynn, .YGn, the upper levels
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/byte_source.h"

namespace paradox {

struct SecondaryIndex {
    std::uint8_t fileType = 0;
    std::uint32_t records = 0;  // header 0x06

    // Kept current with the table by the engine (file type 5 or 8).
    bool maintained() const noexcept { return fileType == 5 || fileType == 8; }
};

// Reads the header of a secondary index data file. Throws Error (index_header.h) when the file is not
// a Paradox file with a readable header.
SecondaryIndex readSecondaryIndex(const ByteSource& source);

// A maintained secondary index whose record count is not the table's is out of date; one of the other
// kinds never is.
bool secondaryIndexOutOfDate(const SecondaryIndex& index, std::uint64_t tableRecords) noexcept;

// Whether a file name (with or without its folder) names a secondary index data file of the table
// `tableBase` (its name without the extension): the same base and the extension X followed by two
// hexadecimal digits (.X02, .X0A) or XG followed by one digit or letter (.XG0), in any case of ASCII
// letters.
bool isSecondaryIndexOf(std::string_view fileName, std::string_view tableBase) noexcept;

}  // namespace paradox
