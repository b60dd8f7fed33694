// The health check: the walk of Table::maxInteger over the chain, also counting records and feeding
// every value to the duplicate counter.
#include "engine/table_health.h"

#include <span>

#include "engine/block_chain.h"
#include "engine/byte_order.h"
#include "engine/duplicate_counter.h"
#include "engine/layout.h"

namespace paradox {

static_assert(kShownDuplicates == DuplicateCounter::kShown);

void TableHealth::takeHeaderFigures(const TableState& state) noexcept {
    headerRecords = u32le(state.header, layout::kNumRecords.offset);
    headerBlocks = u16le(state.header, layout::kFileBlocks.offset);
    fileBlocks = blocksInFile(state.stamp.size, u16le(state.header, layout::kHeaderSize.offset), blockSize);
}

TableHealth checkHealth(const Table& table, std::size_t memoryBudget) {
    const TableInfo& info = table.info();
    TableHealth health;
    health.headerRecords = info.headerRecordCount;
    health.fileBlocks = table.blocksInFile();
    health.headerBlocks = info.fileBlocks;
    health.blockSize = info.blockSize;
    health.autoIncField = table.firstAutoIncField();
    if (!health.autoIncField) {
        const Table::ChainCount chain = table.countChain();
        health.chainRecords = chain.records;
        health.chainBlocks = chain.blocks;
        health.passes = 1;
        return health;
    }

    // Table::scanImages, the walk of maxInteger, with each block's non-blank images going to the
    // counter together, so that it takes them in one tight loop; the walks after the first (see
    // `passes`) only feed the counter.
    DuplicateCounter duplicates(memoryBudget);
    std::uint64_t records = 0;
    const std::uint32_t highest =
        table.scanImages(*health.autoIncField, [&](std::span<const std::uint32_t> images, std::size_t count) {
            records += count;
            ++health.chainBlocks;
            duplicates.add(images);
        });
    while (!duplicates.finishPass()) {
        table.scanImages(*health.autoIncField,
                         [&](std::span<const std::uint32_t> images, std::size_t) { duplicates.add(images); });
    }

    health.chainRecords = records;
    health.highest = integerFromImage(highest, 4);
    health.duplicatedValues = duplicates.duplicatedKeys();
    for (const std::uint32_t image : duplicates.smallestDuplicates()) {
        health.firstDuplicates.push_back(*integerFromImage(image, 4));
    }
    health.passes = duplicates.passes();
    return health;
}

}  // namespace paradox
