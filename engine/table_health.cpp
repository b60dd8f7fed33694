// The health check: one walk over the chain that counts records, finds the highest auto-increment
// value and feeds every value to the duplicate counter.
#include "engine/table_health.h"

#include <algorithm>
#include <span>

#include "engine/byte_order.h"
#include "engine/duplicate_counter.h"

namespace paradox {

static_assert(kShownDuplicates == DuplicateCounter::kShown);

TableHealth checkHealth(const Table& table, std::size_t memoryBudget) {
    const TableInfo& info = table.info();
    TableHealth health;
    health.headerRecords = info.headerRecordCount;
    health.fileBlocks = info.fileBlocks;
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
    // The images of the field (see byte_order.h): the largest is the highest value's; 0 is a blank.
    const auto eachImage = [&](std::span<const std::uint8_t> records, auto&& use) {
        for (std::size_t at = 0; at + recordSize <= records.size(); at += recordSize) {
            use(integerImage(records.subspan(at, recordSize).subspan(offset).first<4>()));
        }
    };
    std::uint32_t highest = 0;
    std::uint64_t records = 0;
    table.forEachBlock([&](std::span<const std::uint8_t> block) {
        records += block.size() / recordSize;
        eachImage(block, [&](std::uint32_t image) {
            highest = std::max(highest, image);
            if (image != 0) {
                duplicates.add(image);
            }
        });
    });
    while (!duplicates.finishPass()) {
        table.forEachBlock([&](std::span<const std::uint8_t> block) {
            eachImage(block, [&](std::uint32_t image) {
                if (image != 0) {
                    duplicates.add(image);
                }
            });
        });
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
