// Finding a keyed table's last record from the header's lastBlock, confirmed by the blocks around it.
#include "engine/last_block.h"

#include <algorithm>
#include <vector>

#include "engine/byte_order.h"
#include "engine/layout.h"

namespace paradox {

namespace {

// Empty blocks at the end of the chain stepped over before giving up on the shortcut.
constexpr unsigned kMaxEmptyTail = 64;

struct BlockHead {
    std::uint16_t next = 0;
    std::uint16_t prev = 0;
    std::uint16_t records = 0;
};

std::uint64_t blockStart(const BlockGeometry& geometry, std::uint16_t block) {
    return geometry.headerSize + std::uint64_t{block - 1u} * geometry.blockSize;
}

// The block's header, when the block is inside the file and its record count is whole records that fit
// in the block and in the file; nullopt otherwise (the chain walk then reports what is wrong).
std::optional<BlockHead> readHead(const ByteSource& source,
                                  const BlockGeometry& geometry,
                                  std::uint16_t block) {
    if (block == 0 || block > geometry.blocksInFile) {
        return std::nullopt;
    }
    // block <= blocksInFile, so the block starts inside the file.
    const std::uint64_t start = blockStart(geometry, block);
    const std::uint64_t available = source.size() - start;
    if (available < layout::kBlockHeaderSize) {
        return std::nullopt;
    }
    std::uint8_t bytes[layout::kBlockHeaderSize];
    source.readAt(start, bytes);
    BlockHead head;
    head.next = u16le(bytes, layout::kBlockNext.offset);
    head.prev = u16le(bytes, layout::kBlockPrev.offset);
    const std::int32_t addDataSize = i16le(bytes, layout::kBlockAddDataSize.offset);
    const std::int32_t recordSize = geometry.recordSize;
    const std::int32_t capacity =
        static_cast<std::int32_t>(geometry.blockSize - layout::kBlockHeaderSize) / recordSize;
    std::int32_t count = 0;
    if (addDataSize >= 0 && addDataSize % recordSize == 0) {
        count = addDataSize / recordSize + 1;
    } else if (addDataSize != -recordSize) {
        return std::nullopt;
    }
    if (count > capacity ||
        layout::kBlockHeaderSize + std::uint64_t(count) * geometry.recordSize > available) {
        return std::nullopt;
    }
    head.records = static_cast<std::uint16_t>(count);
    return head;
}

// True when `block`, with header `head`, is linked from the block before it as the chain would be.
bool linkedFromBefore(const ByteSource& source,
                      const BlockGeometry& geometry,
                      std::uint16_t block,
                      const BlockHead& head) {
    if (block == geometry.firstBlock) {
        return head.prev == 0;
    }
    if (head.prev == 0 || head.prev == block) {
        return false;
    }
    const std::optional<BlockHead> before = readHead(source, geometry, head.prev);
    return before && before->next == block;
}

std::span<const std::uint8_t> keyBytes(std::span<const std::uint8_t> records,
                                       std::size_t record,
                                       std::size_t recordSize,
                                       const Field& key) {
    return records.subspan(record * recordSize + key.offset, key.width);
}

}  // namespace

std::optional<std::optional<std::int32_t>> lastRecordInteger(const ByteSource& source,
                                                             const BlockGeometry& geometry,
                                                             std::uint16_t lastBlockHint,
                                                             const Field& key) {
    if (geometry.firstBlock == 0 || geometry.encryption != 0) {
        // No blocks: the walk is as quick. A protected table's blocks must be unscrambled whole, which
        // the walk does.
        return std::nullopt;
    }
    std::uint16_t block = lastBlockHint;
    std::optional<BlockHead> head = readHead(source, geometry, block);
    if (!head || head->next != 0) {
        return std::nullopt;
    }
    for (unsigned stepped = 0;; ++stepped) {
        if (!linkedFromBefore(source, geometry, block, *head)) {
            return std::nullopt;
        }
        if (head->records > 0) {
            break;
        }
        if (block == geometry.firstBlock) {
            // Every link from the first block to the last was checked: the chain has no records.
            return std::optional<std::int32_t>();
        }
        if (stepped == kMaxEmptyTail) {
            return std::nullopt;
        }
        block = head->prev;
        head = readHead(source, geometry, block);
        if (!head) {
            return std::nullopt;
        }
    }

    const std::size_t recordSize = geometry.recordSize;
    std::vector<std::uint8_t> records(head->records * recordSize);
    source.readAt(blockStart(geometry, block) + layout::kBlockHeaderSize, records);
    const std::span<const std::uint8_t> all(records);
    for (std::size_t i = 1; i < head->records; ++i) {
        const auto before = keyBytes(all, i - 1, recordSize, key);
        const auto after = keyBytes(all, i, recordSize, key);
        if (std::lexicographical_compare(after.begin(), after.end(), before.begin(), before.end())) {
            return std::nullopt;  // not in key order: this block cannot stand for the table
        }
    }
    const auto lastKey = keyBytes(all, head->records - 1u, recordSize, key);
    const std::optional<std::int32_t> last = recordInteger(lastKey);
    if (!last) {
        return std::nullopt;  // a blank sorts first, so a blank last key means something is off
    }
    if (block != geometry.firstBlock) {
        const std::optional<BlockHead> first = readHead(source, geometry, geometry.firstBlock);
        if (!first || first->prev != 0) {
            return std::nullopt;
        }
        if (first->records > 0) {
            std::vector<std::uint8_t> firstKey(key.width);
            source.readAt(blockStart(geometry, geometry.firstBlock) + layout::kBlockHeaderSize + key.offset,
                          firstKey);
            if (std::lexicographical_compare(lastKey.begin(), lastKey.end(), firstKey.begin(),
                                             firstKey.end())) {
                return std::nullopt;
            }
        }
    }
    return last;
}

}  // namespace paradox
