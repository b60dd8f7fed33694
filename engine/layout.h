// Where things are in a Paradox table file. All header and block-header integers are little-endian;
// the integers inside records are big-endian with the top bit inverted (byte_order.h).
//
//   offset 0                 header, headerSize bytes
//   offset headerSize        block 1
//   offset headerSize + B    block 2          (B = block size)
//   ...
//
// Blocks are numbered from 1. Which blocks hold records, and in which order, is a doubly linked chain
// that starts at the header's first block; it need not follow file order.
//
// Fixed header, every version:
//
//   off  size  field              meaning
//   00   u16   recordSize         bytes per record, the sum of the field widths
//   02   u16   headerSize         bytes before block 1 (2048 usually; exact length in 3.0 tables; 4096 seen)
//   04   u8    fileType           0 keyed table, 2 unkeyed table; 1, 3..8 index files
//   05   u8    blockSizeCode      block size in KiB, 1..32
//   06   u32   numRecords         records as last counted by the writer: a hint
//   0A   u16   blocksInUse        blocks in the chain: a hint
//   0C   u16   fileBlocks         blocks in the file, used and free: a hint
//   0E   u16   firstBlock         first block of the chain, 0 when there is none
//   10   u16   lastBlock          last block of the chain: a hint
//   21   u16   numFields          1..255
//   23   u16   numKeyFields       leading fields that form the primary key
//   25   u32   encryption1        3.x: password checksum (0 = none); 4.0 on: 0xFF00FF00 marker
//   39   u8    fileVersion        3 (3.0), 4 (3.5), 5..9 (4.x), 10..11 (5.x), 12 (7)
//   49   i32   autoIncCounter     last auto-increment value handed out (only with a + field, which
//                                 needs version 10 or later; older tables keep other numbers here)
//   58         end of the fixed header
//
// Data header of version 5 and later tables:
//
//   5C   u32   encryption2        password checksum when 0x25 holds the marker
//   6A   u16   codePage           code page of the Alpha data, 0 when not stated
//   78         end of the data header
//
// Then: numFields field descriptors (u8 type, u8 size), a 4-byte pointer, numFields 4-byte pointers,
// the table's name at creation (79 bytes, 261 in version 12), and the field names, each ending in NUL.
//
// Block header, at the start of each block:
//
//   0    u16   next               next block of the chain, 0 = last
//   2    u16   prev               previous block of the chain, 0 = first
//   4    i16   addDataSize        (records - 1) * recordSize; -recordSize for an empty block
//   6          records, back to back
#pragma once

#include <cstddef>
#include <cstdint>

namespace paradox::layout {

struct Pos {
    std::size_t offset;
    std::size_t size;
};

inline constexpr Pos kRecordSize{0x00, 2};
inline constexpr Pos kHeaderSize{0x02, 2};
inline constexpr Pos kFileType{0x04, 1};
inline constexpr Pos kBlockSizeCode{0x05, 1};
inline constexpr Pos kNumRecords{0x06, 4};
inline constexpr Pos kFileBlocks{0x0C, 2};
inline constexpr Pos kFirstBlock{0x0E, 2};
inline constexpr Pos kLastBlock{0x10, 2};
inline constexpr Pos kNumFields{0x21, 2};
inline constexpr Pos kNumKeyFields{0x23, 2};
inline constexpr Pos kEncryption1{0x25, 4};
inline constexpr Pos kFileVersion{0x39, 1};
inline constexpr Pos kAutoIncCounter{0x49, 4};
inline constexpr std::size_t kFixedHeaderEnd = 0x58;

inline constexpr Pos kEncryption2{0x5C, 4};
inline constexpr Pos kCodePage{0x6A, 2};
inline constexpr std::size_t kDataHeaderEnd = 0x78;

inline constexpr std::uint32_t kEncryptionMarker = 0xFF00FF00u;

inline constexpr std::size_t kDescriptorSize = 2;  // u8 type, u8 size
inline constexpr std::size_t kPointerSize = 4;     // runtime pointers stored in the header
inline constexpr std::size_t kTableNameSize = 79;
inline constexpr std::size_t kTableNameSizeV7 = 261;

inline constexpr std::uint8_t kKeyedTable = 0;
inline constexpr std::uint8_t kUnkeyedTable = 2;
inline constexpr std::uint8_t kLastIndexFileType = 8;

inline constexpr std::uint8_t kFirstVersion = 3;            // Paradox 3.0
inline constexpr std::uint8_t kFirstDataHeaderVersion = 5;  // Paradox 4.0
inline constexpr std::uint8_t kFirstVersion5 = 10;          // Paradox 5.0
inline constexpr std::uint8_t kVersion7 = 12;               // Paradox 7, the last version
inline constexpr std::uint32_t kMaxBlockSizeCode = 32;

inline constexpr Pos kBlockNext{0, 2};
inline constexpr Pos kBlockPrev{2, 2};
inline constexpr Pos kBlockAddDataSize{4, 2};
inline constexpr std::size_t kBlockHeaderSize = 6;

}  // namespace paradox::layout
