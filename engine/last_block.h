// The last record of a keyed table, found from the header instead of by walking the chain.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/block_chain.h"
#include "engine/byte_source.h"
#include "engine/table.h"

namespace paradox {

// In a keyed table the chain holds the records in key order, so the value of the first key field in
// the table's last record is the highest value of that field (the integer encodings sort like the values:
// blank first, then negative, then positive). This finds that record from the header's lastBlock
// (0x10) instead of walking the chain, reading a few block headers and one block whatever the table's
// size.
//
// lastBlock is only what the last writer believed, so it is used only when the blocks confirm it:
//   - the block is inside the file, ends the chain (next = 0) and has a sane record count;
//   - its neighbour links agree: its prev block names it as next, or it is the header's first block and
//     has no prev;
//   - empty blocks at the end of the chain are stepped over backwards (at most 64), each link checked
//     the same way; reaching the first block that way means the whole chain was checked and is empty;
//   - the records of the block found are in key order, its last value is not blank, and it is not below
//     the first record of the first block.
// Anything else, and any password-protected table, returns nullopt, and the caller walks the chain. A value
// (itself nullopt for a table without records) means the blocks confirmed the header. `key` must be the first
// key field and an integer field; the caller checks both.
std::optional<std::optional<std::int32_t>> lastRecordInteger(const ByteSource& source,
                                                             const BlockGeometry& geometry,
                                                             std::uint16_t lastBlockHint,
                                                             const Field& key);

}  // namespace paradox
