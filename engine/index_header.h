// The fixed header of a Paradox index file: the primary index (.PX, file type 1) and the secondary
// indexes (.Xnn/.XGn, file types 3, 5, 6, 8; .Ynn/.YGn, 4 and 7).
//
// An index file is laid out like a table: a header, then blocks of the header's block size with the
// 6-byte block header of a table's blocks (layout.h). The fixed header's first 0x58 bytes mean what they
// mean in a table, and two more fields matter to an index:
//
//   off  size  field           meaning
//   06   u32   numRecords      .PX: index records in all levels; .Xnn/.XGn: the table's records when
//                              the index was last kept current
//   1E   u16   rootBlock       .PX: the block the tree starts at
//   20   u8    levels          .PX: levels of the tree, 1 = the root names data blocks; 0 = no entries
//   21   u16   numFields       .PX: the key fields it holds (the table's key field count)
//   25   u32   encryption      0 for an index that is not password-protected, else the checksum of
//                              the password its blocks are scrambled with (or, from level 4 on, the
//                              marker 0xFF00FF00 and the checksum at 0x5C, as in a table)
#pragma once

#include <cstdint>

#include "engine/byte_source.h"

namespace paradox {

inline constexpr std::uint8_t kPrimaryIndexFileType = 1;

struct IndexHeader {
    std::uint8_t fileType = 0;
    std::uint16_t recordSize = 0;
    std::uint16_t headerSize = 0;
    std::uint32_t blockSize = 0;  // bytes
    std::uint32_t records = 0;
    std::uint16_t rootBlock = 0;
    std::uint8_t levels = 0;
    std::uint16_t fieldCount = 0;
    std::uint32_t encryption = 0;
};

// Reads the fixed header of the index file in `source` and checks what every index reader relies on:
// a file type of a Paradox file (0 to 8), a block size code of 1 to 32 and a header inside the file.
// Throws Error (TooShort, NotATable, BadBlockSize, ReadFailed) otherwise. The file type is the caller's
// to judge: a .PX needs 1, a secondary index one of its own.
IndexHeader readIndexHeader(const ByteSource& source);

}  // namespace paradox
