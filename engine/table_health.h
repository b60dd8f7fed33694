// What a table file itself shows about its health, gathered in one walk over its block chain: the
// highest auto-increment value, the records the chain holds against the header's count, auto-increment
// values held by more than one record, and how close the file is to the most blocks it can have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/table.h"

namespace paradox {

struct TableHealth {
    // Block numbers are 16-bit, so a table has at most this many blocks.
    static constexpr std::uint32_t kBlockLimit = 65535;

    // The first auto-increment field; nullopt when the table has none (then there are no values, so
    // neither a highest one nor duplicates).
    std::optional<std::size_t> autoIncField;
    // The highest value of that field over all records; nullopt when no record holds a value there.
    std::optional<std::int32_t> highest;

    // Records along the block chain, and as the header counts them (what the last writer believed).
    std::uint64_t chainRecords = 0;
    std::uint32_t headerRecords = 0;
    // The blocks along the chain (the blocks in use), from the same walk.
    std::uint32_t chainBlocks = 0;

    // Values of the auto-increment field held by more than one record (blanks are no values): how
    // many distinct values, and the smallest of them, ascending (at most kShownDuplicates).
    std::uint64_t duplicatedValues = 0;
    std::vector<std::int32_t> firstDuplicates;

    // Blocks the file holds by its size, blocks the header says it has (used and free), and the block
    // size in bytes.
    std::uint32_t fileBlocks = 0;
    std::uint16_t headerBlocks = 0;
    std::uint32_t blockSize = 0;

    // Walks over the chain the check took: 1, more only when the duplicates could not be settled in the
    // first within the memory budget (see duplicate_counter.h).
    unsigned passes = 0;

    // The findings.
    bool recordCountDiffers() const noexcept { return chainRecords != headerRecords; }
    bool hasDuplicates() const noexcept { return duplicatedValues != 0; }
    bool blockCountDiffers() const noexcept { return fileBlocks != headerBlocks; }

    // Takes the header's record and block counts and the file's blocks from `state`, the table's
    // state after the walk: compared with the chain as the walk found it, a record or block that
    // another program added during the walk is then counted on both sides.
    void takeHeaderFigures(const TableState& state) noexcept;
    // More than 90% of the blocks 16-bit block numbers allow are in the file.
    bool nearFull() const noexcept { return std::uint64_t{fileBlocks} * 10 > std::uint64_t{kBlockLimit} * 9; }
};

inline constexpr std::size_t kShownDuplicates = 3;
// Memory the duplicate search may take besides the walk's own (about 6.5 MiB with its read-ahead):
// 17.8 MiB of pages and lists, a bitmap over 2^27 values (a 1 GiB table of the smallest records) in one
// walk in any order, or the lists of 9 million values spread thinly in each walk; and 2.2 MiB for the
// values met again (see duplicate_counter.h). The process stays under 32 MiB.
inline constexpr std::size_t kHealthMemoryBudget = 20 * 1024 * 1024;

// Reads every block of the chain once (and again only in the case `passes` describes). Throws Error
// where the chain or a block is damaged, as every walk does.
TableHealth checkHealth(const Table& table, std::size_t memoryBudget = kHealthMemoryBudget);

}  // namespace paradox
