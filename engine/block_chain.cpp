// Walking a table's data blocks along their chain.
#include "engine/block_chain.h"

#include <algorithm>
#include <string>

#include "engine/byte_order.h"
#include "engine/crypt.h"
#include "engine/layout.h"

namespace paradox {

namespace {

inline constexpr std::uint32_t kMaxBlockNumber = 0xFFFF;

std::string blockName(std::uint16_t block) {
    return "block " + std::to_string(block);
}

}  // namespace

std::uint32_t blocksInFile(std::uint64_t fileSize,
                           std::uint64_t headerSize,
                           std::uint32_t blockSize) noexcept {
    if (fileSize <= headerSize || blockSize == 0) {
        return 0;
    }
    const std::uint64_t blocks = (fileSize - headerSize - 1) / blockSize + 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, kMaxBlockNumber));
}

ChainWalker::ChainWalker(const ByteSource& source, const BlockGeometry& geometry)
    : source_(source),
      geometry_(geometry),
      buffer_(geometry.blockSize),
      visited_((std::size_t{geometry.blocksInFile} + 1 + 63) / 64) {}

void ChainWalker::restart() {
    std::fill(visited_.begin(), visited_.end(), 0);
    started_ = false;
    ended_ = false;
    current_ = 0;
    next_ = 0;
    recordCount_ = 0;
    loadedCount_ = 0;
}

void ChainWalker::fail(Errc code, const std::string& detail) const {
    throw Error(code, source_.name(), detail);
}

std::uint64_t ChainWalker::blockStart(std::uint16_t block) const noexcept {
    return geometry_.headerSize + std::uint64_t{block - 1u} * geometry_.blockSize;
}

bool ChainWalker::visited(std::uint16_t block) const noexcept {
    return (visited_[block / 64] >> (block % 64)) & 1u;
}

void ChainWalker::markVisited(std::uint16_t block) {
    visited_[block / 64] |= std::uint64_t{1} << (block % 64);
}

bool ChainWalker::step(bool withRecords) {
    if (ended_) {
        return false;
    }
    const std::uint16_t from = current_;
    const std::uint16_t target = started_ ? next_ : geometry_.firstBlock;
    started_ = true;
    // Until the block has passed every check the walk counts as ended: after an error the walker has
    // no current block (its buffer may hold the rejected one) and stays at the end until restarted.
    ended_ = true;
    current_ = 0;
    recordCount_ = 0;
    loadedCount_ = 0;
    if (target == 0) {
        return false;
    }
    checkLink(from, target);
    markVisited(target);

    // target <= blocksInFile, so the block starts inside the file.
    const std::uint64_t available = bytesInFile(target);
    if (available < layout::kBlockHeaderSize) {
        fail(Errc::TooShort, geometry_.encryption != 0
                                 ? "the file ends inside the first 256 bytes of " + blockName(target) +
                                       ", which are needed whole to unscramble it"
                                 : "the file ends inside the header of " + blockName(target));
    }
    const std::size_t headerPart = geometry_.encryption != 0 ? crypt::kChunkSize : layout::kBlockHeaderSize;
    const std::size_t readSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(withRecords ? geometry_.blockSize : headerPart, available));
    readBlock(target, readSize);
    const std::span<const std::uint8_t> bytes(buffer_.data(), readSize);

    const std::uint16_t next = u16le(bytes, layout::kBlockNext.offset);
    const std::uint16_t prev = u16le(bytes, layout::kBlockPrev.offset);
    if (prev != from) {
        fail(Errc::BrokenChain, blockName(target) + " names block " + std::to_string(prev) +
                                    " before it, but the chain comes to it from " +
                                    (from == 0 ? std::string("the header") : blockName(from)));
    }
    const std::uint16_t count = recordCountOf(target, i16le(bytes, layout::kBlockAddDataSize.offset));
    // The file may end inside its last block; the records must still be there.
    const std::uint64_t recordsEnd = layout::kBlockHeaderSize + std::uint64_t{count} * geometry_.recordSize;
    if (recordsEnd > available) {
        fail(Errc::TooShort, "the file ends inside the records of " + blockName(target));
    }

    ended_ = false;
    current_ = target;
    next_ = next;
    recordCount_ = count;
    loadedCount_ = withRecords ? count : 0;
    return true;
}

void ChainWalker::checkLink(std::uint16_t from, std::uint16_t target) const {
    if (target > geometry_.blocksInFile) {
        const std::string outside =
            ", but the file holds only " + std::to_string(geometry_.blocksInFile) + " blocks";
        fail(Errc::BadBlockNumber,
             from == 0 ? "the first block is " + std::to_string(target) + outside
                       : blockName(from) + " links to block " + std::to_string(target) + outside);
    }
    if (visited(target)) {
        fail(Errc::ChainLoop,
             "the block chain loops: " + blockName(from) + " links back to " + blockName(target));
    }
}

std::uint16_t ChainWalker::recordCountOf(std::uint16_t block, std::int16_t addDataSize) const {
    // addDataSize is the offset of the last record from the first: (records - 1) * recordSize, and
    // -recordSize in an empty block. Anything else does not describe whole records in this block.
    const std::int32_t recordSize = geometry_.recordSize;
    const std::int32_t capacity =
        static_cast<std::int32_t>(geometry_.blockSize - layout::kBlockHeaderSize) / recordSize;
    if (addDataSize == -recordSize) {
        return 0;
    }
    if (addDataSize < 0 || addDataSize % recordSize != 0) {
        fail(Errc::BadBlockRecordCount, blockName(block) + " puts its last record at offset " +
                                            std::to_string(addDataSize) + ", which is no record of " +
                                            std::to_string(recordSize) + " bytes");
    }
    const std::int32_t count = addDataSize / recordSize + 1;
    if (count > capacity) {
        fail(Errc::BadBlockRecordCount, blockName(block) + " claims " + std::to_string(count) +
                                            " records, but only " + std::to_string(capacity) + " fit in it");
    }
    return static_cast<std::uint16_t>(count);
}

std::span<const std::uint8_t> ChainWalker::records() const noexcept {
    return std::span<const std::uint8_t>(buffer_).subspan(layout::kBlockHeaderSize,
                                                          std::size_t{loadedCount_} * geometry_.recordSize);
}

void ChainWalker::load(std::uint16_t block, std::uint16_t recordCount) {
    const std::size_t size = std::size_t{recordCount} * geometry_.recordSize;
    if (geometry_.encryption != 0) {
        // The whole chunks that hold the records; step() found them inside the file.
        const std::size_t end = layout::kBlockHeaderSize + size;
        readBlock(block, (end + crypt::kChunkSize - 1) / crypt::kChunkSize * crypt::kChunkSize);
    } else {
        source_.readAt(blockStart(block) + layout::kBlockHeaderSize,
                       std::span<std::uint8_t>(buffer_).subspan(layout::kBlockHeaderSize, size));
    }
    loadedCount_ = recordCount;
}

std::uint64_t ChainWalker::bytesInFile(std::uint16_t block) const noexcept {
    const std::uint64_t inFile =
        std::min<std::uint64_t>(source_.size() - blockStart(block), geometry_.blockSize);
    return geometry_.encryption != 0 ? inFile / crypt::kChunkSize * crypt::kChunkSize : inFile;
}

void ChainWalker::readBlock(std::uint16_t block, std::size_t size) {
    const std::span<std::uint8_t> bytes(buffer_.data(), size);
    source_.readAt(blockStart(block), bytes);
    if (geometry_.encryption != 0) {
        crypt::decryptDbBlock(bytes, geometry_.encryption, block);
    }
}

}  // namespace paradox
