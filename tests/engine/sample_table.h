// The engine tests' standard fixture: a small valid table whose chain does not follow file order.
#pragma once

#include "table_image.h"

namespace engine_test {

// Paradox 7, keyed on Name, 1 KiB blocks, 2048-byte header. Fields:
//   0 Name   Alpha 10   offset 0
//   1 Id     AutoInc    offset 10
//   2 Amount BCD, 2 decimals (17 bytes)  offset 14        record size 31
// Blocks, in chain order 1 -> 5 -> 3 -> 2:
//   1  records (a, 5) (b, 9)
//   5  records (c, 12) (d, blank)          physically the last block of the file
//   3  no records (addDataSize = -31)
//   2  records (e, 7)                      the last record: Id 7, below the highest, 12
//   4  free, not in the chain, but with a stale count and a record (z, 99) that must not be seen
// Header: numRecords 5, firstBlock 1, lastBlock 2, fileBlocks 5, blocksInUse 4, counter 12.
TableImage sampleTable();

inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kId = 1;
inline constexpr std::size_t kAmount = 2;

}  // namespace engine_test
