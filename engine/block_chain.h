// Walking a table's data blocks along their chain, checking every link before following it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/byte_source.h"
#include "engine/error.h"

namespace paradox {

// The block geometry of an opened table, all of it checked against the header and the file size.
struct BlockGeometry {
    std::uint64_t headerSize = 0;
    std::uint32_t blockSize = 0;
    std::uint16_t recordSize = 0;
    std::uint16_t firstBlock = 0;  // 0: the table has no blocks
    // Blocks that start inside the file (the last one may be cut short), at most 65535 because block
    // numbers are 16-bit. The header's own block counts are hints and not used for this.
    std::uint32_t blocksInFile = 0;
    // The password checksum the blocks are scrambled with, 0 for plain blocks. Set only once a
    // password matching it has been given.
    std::uint32_t encryption = 0;
};

// Blocks that start inside a file of `fileSize` bytes, capped at the highest block number.
std::uint32_t blocksInFile(std::uint64_t fileSize,
                           std::uint64_t headerSize,
                           std::uint32_t blockSize) noexcept;

// Steps through the chain one block at a time: from the first block, following each block's `next`
// until it is 0. Before a block is used the walker checks that its number is inside the file, that the
// walk has not been there before (a loop), that its `prev` names the block the walk came from, that its
// record count fits in the block and that those records are inside the file. Any failure throws Error.
//
// Reading: where the chain follows the file (block n + 1 after block n, as in most tables), the walker
// reads ahead, up to kReadAhead bytes at once, and serves the following blocks from memory; anywhere
// else, and in a password-protected table, it reads one block at a time. A header-only step reads just
// the block header, unless it can read ahead.
//
// Memory: the read-ahead buffer (kReadAhead bytes) and one bit per block of the file (at most 8 KiB),
// whatever the header says. The buffer is handed on to the next walker of the same thread (see
// block_chain.cpp), so a pass over many tables allocates it once.
//
// Blocks of a password-protected table are unscrambled as they are read. They are scrambled in whole
// 256-byte chunks, so only whole chunks count as present: a file that ends inside a chunk has lost
// that chunk. A walk over block headers unscrambles only each block's first chunk.
class ChainWalker {
  public:
    static constexpr std::size_t kReadAhead = 256 * 1024;

    ChainWalker(const ByteSource& source, const BlockGeometry& geometry);
    ~ChainWalker();
    ChainWalker(const ChainWalker&) = delete;
    ChainWalker& operator=(const ChainWalker&) = delete;

    // Back to before the first block.
    void restart();
    // Moves to the next block of the chain (the first after restart()) and reads its header; with
    // `withRecords` also its records. Returns false, and stays there, at the end of the chain. After
    // an Error the walk is at its end too, until restart().
    bool step(bool withRecords);
    // Moves to `block` (1 or more) as step() moves to the next one, but to a block named from outside
    // the chain: the blocks of an index are named by the entries of the level above them. Makes every
    // check of step() but the one of `prev`, which belongs to the chain. A step() after it follows the
    // block's `next`.
    void jump(std::uint16_t block, bool withRecords);

    std::uint16_t block() const noexcept { return current_; }
    std::uint16_t recordCount() const noexcept { return recordCount_; }
    // The current block's records (read by step(true) or load()), recordCount() * recordSize bytes.
    std::span<const std::uint8_t> records() const noexcept;

    // Reads the records of a block the walk has already checked (for a cursor that found the last
    // block by a walk over block headers only). Leaves the walk where it was.
    void load(std::uint16_t block, std::uint16_t recordCount);

  private:
    [[noreturn]] void fail(Errc code, const std::string& detail) const;
    // Enters `target` from `from` (0: from the header): the body of step() and jump().
    bool enter(std::uint16_t from, std::uint16_t target, bool withRecords, bool fromChain);
    // Throws unless `target` is a block of the file that the walk has not visited yet.
    void checkLink(std::uint16_t from, std::uint16_t target) const;
    // The records in `block` according to its addDataSize; throws unless they are whole records that fit.
    std::uint16_t recordCountOf(std::uint16_t block, std::int16_t addDataSize) const;
    std::uint64_t blockStart(std::uint16_t block) const noexcept;
    // Bytes of `block` that are in the file, at most the block size; for a protected table only whole
    // chunks. `block` must start inside the file.
    std::uint64_t bytesInFile(std::uint16_t block) const noexcept;
    // The first `size` bytes of `block`, unscrambled (for a protected table `size` is a multiple of
    // 256): from the read-ahead buffer, or read into it, reading ahead when the walk came from the block
    // before in the file (`from`). A header-only read that does not read ahead leaves the buffer as it
    // is.
    std::span<const std::uint8_t> readBlock(std::uint16_t block,
                                            std::size_t size,
                                            std::uint16_t from,
                                            bool headerOnly);
    bool visited(std::uint16_t block) const noexcept;
    void markVisited(std::uint16_t block);

    const ByteSource& source_;
    BlockGeometry geometry_;
    std::vector<std::uint8_t> buffer_;  // read-ahead: bytes from file offset bufferStart_ on
    std::uint64_t bufferStart_ = 0;
    std::size_t bufferSize_ = 0;
    std::span<const std::uint8_t> recordBytes_;  // the current block's records
    std::uint8_t head_[6] = {};                  // a block header read on its own
    std::vector<std::uint64_t> visited_;
    bool started_ = false;
    bool ended_ = false;
    std::uint16_t current_ = 0;  // 0 before the first block and at the end
    std::uint16_t next_ = 0;
    std::uint16_t recordCount_ = 0;
    std::uint16_t loadedCount_ = 0;
};

}  // namespace paradox
