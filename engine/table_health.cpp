// The health check: one walk over the chain that counts records, finds the highest auto-increment
// value and feeds every value to the duplicate counter.
#include "engine/table_health.h"

#include <algorithm>
#include <span>
#include <vector>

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
        health.chainRecords = table.countRecords();
        health.passes = 1;
        return health;
    }

    const std::size_t recordSize = info.recordSize;
    const std::size_t offset = table.fields()[*health.autoIncField].offset;
    DuplicateCounter duplicates(memoryBudget);
    // The images of the field (see byte_order.h): the largest is the highest value's; 0 is a blank. A
    // block's images go to the counter together, the blanks left out, so that it takes them in one
    // tight loop. (Further walks find the same highest value again.)
    std::vector<std::uint32_t> images;
    std::uint32_t highest = 0;
    const auto addImages = [&](std::span<const std::uint8_t> block) {
        const std::size_t count = block.size() / recordSize;
        if (count == 0) {
            return;
        }
        if (images.size() < count) {
            images.resize(count);
        }
        std::size_t kept = 0;
        for (std::size_t at = 0; at < count; ++at) {
            const std::uint32_t image = integerImage(block.subspan(at * recordSize + offset).first<4>());
            highest = std::max(highest, image);
            images[kept] = image;
            kept += image != 0 ? 1 : 0;
        }
        duplicates.add(std::span<const std::uint32_t>(images.data(), kept));
    };
    std::uint64_t records = 0;
    table.forEachBlock([&](std::span<const std::uint8_t> block) {
        records += block.size() / recordSize;
        addImages(block);
    });
    while (!duplicates.finishPass()) {
        table.forEachBlock(addImages);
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
