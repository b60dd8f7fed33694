// Reading a table's primary index (.PX) as far as its health needs: how many records and data blocks
// its level-1 entries account for, and, when the file cannot be an index of the table, why not.
//
// The .PX is a tree of blocks laid out like a table's (index_header.h). Each index record is the key
// (the table's key fields, encoded as in the table) followed by three Short-encoded values (big-endian,
// top bit inverted): a block number, a record count and an unused 0. On level 1 the block number names
// a data block of the .DB and the count is the records that block holds; on the levels above, it names
// a .PX block one level down and the count is the sum below it. The header's root block (0x1E) is the
// top, its level count (0x20) the depth; an emptied table's index has 0 levels and no entries.
//
// A current index accounts for every record of the table (the level-1 counts add up to the table's
// record count) with one level-1 entry per data block in use. The engine reports an index that does
// not as out of date.
#pragma once

#include <cstdint>
#include <string>

#include "engine/byte_source.h"
#include "engine/table.h"

namespace paradox {

struct PrimaryIndex {
    // Empty when the file reads as an index (of the table it was read against); else why it does not,
    // as a sentence fragment ("the record size is 12 bytes, but the key takes 4 + 6").
    std::string damage;
    // The tree as read: the sum of the level-1 record counts and the number of level-1 entries (both
    // 0 when damaged).
    std::uint64_t levelOneRecords = 0;
    std::uint32_t levelOneEntries = 0;
    // The header's figures.
    std::uint16_t rootBlock = 0;
    std::uint8_t levels = 0;

    bool damaged() const noexcept { return !damage.empty(); }
};

// Reads the .PX in `index` as the primary index of the keyed `table`: file type 1, one key field per
// key field of the table, records of the key's width + 6 bytes, a root block and level count the file
// can hold, and a tree whose level-1 entries name blocks the table's file has. The tree is walked from
// the root with the table walk's checks (each block inside the file and visited once, whole records
// in each): a loop or a block outside the file is damage, not an endless walk. An index whose header
// names a password checksum is read only when it is the table's (opened with its password), and its
// blocks are then unscrambled as the table's are; no protected index has been seen to confirm that
// scheme, and one under another password is damage. Throws Error only when
// the bytes cannot be read (ReadFailed); everything the bytes say is in the result.
PrimaryIndex readPrimaryIndex(const ByteSource& index, const Table& table);

// Reads a .PX without a keyed table to check it against (one beside an unkeyed table, left from an
// earlier keyed version): the same reading, the key's width taken from its own record size and the
// level-1 block numbers checked only for being block numbers.
PrimaryIndex readOrphanIndex(const ByteSource& index);

// The table's side of the comparison: its record count and the data blocks in its chain.
struct IndexedCounts {
    std::uint64_t records = 0;
    std::uint32_t blocksInUse = 0;
};

// An index that was read (not damaged) is out of date when its level-1 counts do not add up to the
// table's records or, while the table has records, its level-1 entries are not one per block in use.
// An emptied table keeps block 1 in its chain while its index has no entries: that is current.
bool indexOutOfDate(const PrimaryIndex& index, const IndexedCounts& table) noexcept;

}  // namespace paradox
