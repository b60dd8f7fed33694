// Walking a table's data blocks along their chain.
#include "engine/block_chain.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/byte_order.h"
#include "engine/crypt.h"
#include "engine/layout.h"

namespace paradox {

namespace {

inline constexpr std::uint32_t kMaxBlockNumber = 0xFFFF;

std::string blockName(std::uint16_t block) {
    return "block " + std::to_string(block);
}

// Read-ahead buffers outlive their walkers and go to the next walker of the same thread: a fresh
// 256 KiB buffer per table costs more than reading a small table (under Wine about a millisecond,
// as its heap commits the pages one fault at a time). A thread keeps at most two, for a cursor and a
// scan over the same table at once; a buffer is always filled before it is read.
thread_local std::vector<std::vector<std::uint8_t>> spareBuffers;
constexpr std::size_t kMaxSpareBuffers = 2;

std::vector<std::uint8_t> takeBuffer(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    if (!spareBuffers.empty()) {
        buffer = std::move(spareBuffers.back());
        spareBuffers.pop_back();
    }
    buffer.resize(std::max(buffer.size(), size));
    return buffer;
}

void giveBack(std::vector<std::uint8_t>&& buffer) noexcept {
    if (spareBuffers.size() < kMaxSpareBuffers && buffer.size() <= ChainWalker::kReadAhead) {
        try {
            spareBuffers.push_back(std::move(buffer));
        } catch (...) {
            // No room to keep it: it is simply freed.
        }
    }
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
      buffer_(takeBuffer(std::max<std::size_t>(geometry.blockSize, kReadAhead))),
      visited_((std::size_t{geometry.blocksInFile} + 1 + 63) / 64) {}

ChainWalker::~ChainWalker() {
    giveBack(std::move(buffer_));
}

void ChainWalker::restart() {
    std::fill(visited_.begin(), visited_.end(), 0);
    started_ = false;
    ended_ = false;
    current_ = 0;
    next_ = 0;
    recordCount_ = 0;
    loadedCount_ = 0;
    // A new walk reads the file afresh.
    bufferSize_ = 0;
    recordBytes_ = {};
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
    return enter(current_, started_ ? next_ : geometry_.firstBlock, withRecords, true);
}

void ChainWalker::jump(std::uint16_t block, bool withRecords) {
    if (block == 0) {
        ended_ = true;
        current_ = 0;
        fail(Errc::BadBlockNumber, "block 0 is named, but blocks are numbered from 1");
    }
    enter(current_, block, withRecords, false);
}

bool ChainWalker::enter(std::uint16_t from, std::uint16_t target, bool withRecords, bool fromChain) {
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
    const std::span<const std::uint8_t> bytes = readBlock(target, readSize, from, !withRecords);

    const std::uint16_t next = u16le(bytes, layout::kBlockNext.offset);
    const std::uint16_t prev = u16le(bytes, layout::kBlockPrev.offset);
    if (fromChain && prev != from) {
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
    recordBytes_ = withRecords
                       ? bytes.subspan(layout::kBlockHeaderSize, std::size_t{count} * geometry_.recordSize)
                       : std::span<const std::uint8_t>();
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
    return recordBytes_;
}

void ChainWalker::load(std::uint16_t block, std::uint16_t recordCount) {
    const std::size_t size = std::size_t{recordCount} * geometry_.recordSize;
    std::size_t end = layout::kBlockHeaderSize + size;
    if (geometry_.encryption != 0) {
        // The whole chunks that hold the records; step() found them inside the file.
        end = (end + crypt::kChunkSize - 1) / crypt::kChunkSize * crypt::kChunkSize;
    }
    recordBytes_ = readBlock(block, end, 0, false).subspan(layout::kBlockHeaderSize, size);
    loadedCount_ = recordCount;
}

std::uint64_t ChainWalker::bytesInFile(std::uint16_t block) const noexcept {
    const std::uint64_t inFile =
        std::min<std::uint64_t>(source_.size() - blockStart(block), geometry_.blockSize);
    return geometry_.encryption != 0 ? inFile / crypt::kChunkSize * crypt::kChunkSize : inFile;
}

std::span<const std::uint8_t> ChainWalker::readBlock(std::uint16_t block,
                                                     std::size_t size,
                                                     std::uint16_t from,
                                                     bool headerOnly) {
    const std::uint64_t start = blockStart(block);
    if (geometry_.encryption != 0) {
        // One block at a time, unscrambled in place; nothing is kept for the next step.
        bufferSize_ = 0;
        const std::span<std::uint8_t> bytes(buffer_.data(), size);
        source_.readAt(start, bytes);
        crypt::decryptDbBlock(bytes, geometry_.encryption, block);
        return bytes;
    }
    // Already read ahead? (Compared so that nothing can overflow.)
    if (start >= bufferStart_ && start - bufferStart_ <= bufferSize_ &&
        size <= bufferSize_ - (start - bufferStart_)) {
        return std::span<const std::uint8_t>(buffer_).subspan(static_cast<std::size_t>(start - bufferStart_),
                                                              size);
    }
    // The chain has come from the block before in the file: read on as far as the buffer goes (within
    // the file), also on a walk over block headers, whose next headers then come from memory (a system
    // call per 6-byte header costs more than the bytes between them, and under Wine much more). Not
    // from the first block: a cursor that only looks at the first record, or a table of one block,
    // needs no more than that block.
    const bool readOn = from != 0 && block == from + 1u;
    if (headerOnly && !readOn && size <= sizeof head_) {
        const std::span<std::uint8_t> bytes(head_, size);
        source_.readAt(start, bytes);
        return bytes;
    }
    std::size_t want = size;
    if (readOn) {
        want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), source_.size() - start));
    }
    source_.readAt(start, std::span<std::uint8_t>(buffer_).first(want));
    bufferStart_ = start;
    bufferSize_ = want;
    return std::span<const std::uint8_t>(buffer_).first(size);
}

}  // namespace paradox
