/*
 * Writes a table file as a header followed by one block after another, all through a single reused
 * block buffer. The header comes from buildTable() for a spec without records, and the counts and
 * chain ends it could not know are patched in before it is written. Records are then pulled from
 * the generator in index order, encoded field by field and packed behind each block's small
 * header. The layout is fixed before the first byte goes out, so nothing has to be rewritten
 * later.
 */
#include "table_stream.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace tavrel_test {

namespace {

constexpr std::size_t kBlockHeaderSize = 6;

[[noreturn]] void fail(const std::string& what) {
    throw std::invalid_argument("streamed table: " + what);
}

}  // namespace

void streamTable(const std::string& path,
                 const TableSpec& spec,
                 std::size_t recordCount,
                 const std::function<Record(std::size_t)>& record) {
    if (!spec.records.empty() || !spec.blockRecordCounts.empty() || !spec.chainOrder.empty() ||
        !spec.freeBlocks.empty() || spec.staleRecord || spec.truncateLastBlockTo || !spec.password.empty()) {
        fail("give the records through the generator, keep the default block layout and no password");
    }
    // The builder checks the TableSpec and lays out the header of a table without blocks; the block
    // counts and the chain's ends are patched in below.
    Bytes header = buildTable(spec);
    const std::size_t recSize = recordSize(spec);
    const std::size_t blockSize = spec.blockSizeCode * std::size_t{1024};
    const std::size_t capacity = blockCapacity(spec);
    const std::size_t perBlock = spec.recordsPerBlock.value_or(capacity);
    if (perBlock == 0 || perBlock > capacity) {
        fail("recordsPerBlock must be 1.." + std::to_string(capacity));
    }
    // Rounds up: 300 records at 7 per block give 306 / 7 = 43 blocks, the last one holding 6. No
    // records give no blocks.
    const std::size_t blocks = (recordCount + perBlock - 1) / perBlock;
    if (blocks > std::numeric_limits<std::uint16_t>::max()) {
        fail(std::to_string(recordCount) + " records need more than 65535 blocks");
    }
    const auto blockCount = static_cast<std::uint16_t>(blocks);
    putU32(header, header::NumRecords,
           spec.headerRecordCount.value_or(static_cast<std::uint32_t>(recordCount)));
    putU16(header, header::BlocksInUse, blockCount);
    putU16(header, header::FileBlocks, blockCount);
    putU16(header, header::MaxBlocks, blockCount);
    putU16(header, header::FirstBlock, blockCount == 0 ? 0 : 1);
    putU16(header, header::LastBlock, blockCount);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    Bytes block(blockSize);
    std::size_t next = 0;
    for (std::uint16_t n = 1; n <= blockCount; ++n) {
        // The buffer still holds the previous block; without clearing it, a short last block would
        // end in old records.
        std::fill(block.begin(), block.end(), std::uint8_t{0});
        const std::size_t count = std::min(perBlock, recordCount - next);
        // Next and previous block numbers, where 0 ends the chain: of three blocks, the first gets
        // 2 and 0, the last 0 and 2.
        putU16(block, 0, n < blockCount ? static_cast<std::uint16_t>(n + 1) : 0);
        putU16(block, 2, static_cast<std::uint16_t>(n - 1));
        // The offset of the last record from the first, not a count: 6 records of 20 bytes give
        // 100. Rounding up leaves at least one record per block, so count - 1 cannot wrap.
        putI16(block, 4, static_cast<std::int16_t>((count - 1) * recSize));
        std::size_t at = kBlockHeaderSize;
        for (std::size_t i = 0; i < count; ++i, ++next) {
            const Record values = record(next);
            if (values.size() != spec.fields.size()) {
                fail("record " + std::to_string(next) + " has " + std::to_string(values.size()) +
                     " values for " + std::to_string(spec.fields.size()) + " fields");
            }
            for (std::size_t f = 0; f < values.size(); ++f) {
                const Bytes image = encodeValue(spec.fields[f], values[f]);
                std::copy(image.begin(), image.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
                at += image.size();
            }
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    out.close();
    // Stream errors stick, so this one check after the final flush covers the earlier writes too.
    if (!out) {
        throw std::runtime_error("streamed table: cannot write " + path);
    }
}

}  // namespace tavrel_test
