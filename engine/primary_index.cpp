// Reading a table's primary index (.PX): walking its tree from the root to level 1.
#include "engine/primary_index.h"

#include <optional>
#include <utility>
#include <vector>

#include "engine/block_chain.h"
#include "engine/error.h"
#include "engine/index_header.h"

namespace paradox {

namespace {

// The three Short-encoded values that end every index record: block number, record count, unused.
inline constexpr std::size_t kEntryTail = 6;
inline constexpr std::uint32_t kMaxBlockNumber = 0xFFFF;

// A Short-encoded value (big-endian, top bit inverted) read as the unsigned number it stands for:
// block numbers go up to 65535 and a block's record count is never negative.
std::uint16_t entryValue(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(((bytes[0] << 8) | bytes[1]) ^ 0x8000);
}

// What the index is read against: the table's key and its data blocks; for an orphan index, nothing
// but the index itself.
struct Expected {
    std::optional<std::uint16_t> keyFields;
    std::optional<std::uint32_t> keyWidth;
    std::uint32_t tableBlocks = kMaxBlockNumber;
    // The table's password checksum, when the table was opened with its password (0: none).
    std::uint32_t tableEncryption = 0;
};

// The text of an engine error without its "Cannot read table "<path>": " lead.
std::string detailOf(const Error& error) {
    const std::string lead = "Cannot read table \"" + error.path() + "\": ";
    const std::string text = error.what();
    return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
}

class IndexReader {
  public:
    IndexReader(const ByteSource& source, const Expected& expected) : source_(source), expected_(expected) {}

    PrimaryIndex read() {
        PrimaryIndex result;
        try {
            walk(result);
        } catch (const Error& error) {
            if (error.code() == Errc::ReadFailed || error.code() == Errc::OpenFailed) {
                throw;
            }
            result.levelOneRecords = 0;
            result.levelOneEntries = 0;
            result.damage = detailOf(error);
        }
        return result;
    }

  private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw Error(Errc::BadHeader, source_.name(), reason);
    }

    void walk(PrimaryIndex& result) {
        const IndexHeader header = readIndexHeader(source_);
        result.rootBlock = header.rootBlock;
        result.levels = header.levels;
        checkHeader(header);

        BlockGeometry geometry;
        geometry.headerSize = header.headerSize;
        geometry.blockSize = header.blockSize;
        geometry.recordSize = header.recordSize;
        geometry.blocksInFile = blocksInFile(source_.size(), header.headerSize, header.blockSize);
        geometry.encryption = header.encryption;
        blocks_ = geometry.blocksInFile;
        if (header.levels == 0) {
            return;  // an emptied table's index: no entries
        }
        if (header.rootBlock == 0 || header.rootBlock > blocks_) {
            fail("the root block is " + std::to_string(header.rootBlock) + ", but the index holds " +
                 std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks"));
        }
        if (header.levels > blocks_) {
            fail("the index claims " + std::to_string(header.levels) + " levels, but holds " +
                 std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks"));
        }

        ChainWalker walker(source_, geometry);
        walker.restart();
        const std::size_t recordSize = header.recordSize;
        // Level by level from the root: the blocks of this level, as the level above named them.
        std::vector<std::pair<std::uint16_t, std::uint16_t>> level{
            {0, header.rootBlock}};  // (named by, block)
        for (unsigned depth = header.levels; depth >= 1; --depth) {
            std::vector<std::pair<std::uint16_t, std::uint16_t>> below;
            for (const auto& [parent, block] : level) {
                enter(walker, parent, block);
                const std::span<const std::uint8_t> records = walker.records();
                for (std::size_t at = 0; at + recordSize <= records.size(); at += recordSize) {
                    const auto tail = records.subspan(at + recordSize - kEntryTail, kEntryTail);
                    const std::uint16_t named = entryValue(tail.first(2));
                    if (depth > 1) {
                        below.emplace_back(block, named);
                        continue;
                    }
                    if (named == 0 || named > expected_.tableBlocks) {
                        fail("a level-1 entry of index block " + std::to_string(block) +
                             " names data block " + std::to_string(named) + ", but the table holds " +
                             std::to_string(expected_.tableBlocks) +
                             (expected_.tableBlocks == 1 ? " block" : " blocks"));
                    }
                    result.levelOneRecords += entryValue(tail.subspan(2, 2));
                    ++result.levelOneEntries;
                }
            }
            level = std::move(below);
        }
    }

    void checkHeader(const IndexHeader& header) const {
        if (header.fileType != kPrimaryIndexFileType) {
            fail("the file type is " + std::to_string(header.fileType) + ", not 1 (a primary index)");
        }
        if (expected_.keyFields && header.fieldCount != *expected_.keyFields) {
            fail("the index holds " + std::to_string(header.fieldCount) +
                 " key fields, but the table's key has " + std::to_string(*expected_.keyFields));
        }
        if (!expected_.keyFields && header.fieldCount == 0) {
            fail("the index holds no key field");
        }
        if (expected_.keyWidth && header.recordSize != *expected_.keyWidth + kEntryTail) {
            fail("the record size is " + std::to_string(header.recordSize) + " bytes, but the key takes " +
                 std::to_string(*expected_.keyWidth) + " + 6");
        }
        if (header.recordSize <= kEntryTail || header.recordSize > header.blockSize - 6) {
            fail("the record size " + std::to_string(header.recordSize) +
                 " cannot hold a key and its 6 bytes in a block of " + std::to_string(header.blockSize) +
                 " bytes");
        }
        if (header.encryption != 0 && header.encryption != expected_.tableEncryption) {
            fail("the index is password-protected with another password than its table");
        }
    }

    // Moves the walker to `block`, named by `parent` (0: the header's root).
    void enter(ChainWalker& walker, std::uint16_t parent, std::uint16_t block) const {
        const std::string namer =
            parent == 0 ? std::string("the header") : "index block " + std::to_string(parent);
        try {
            walker.jump(block, true);
        } catch (const Error& error) {
            if (error.code() == Errc::ChainLoop) {
                fail("the index loops: " + namer + " names block " + std::to_string(block) +
                     ", which the walk has already read");
            }
            if (error.code() == Errc::BadBlockNumber) {
                fail(namer + " names block " + std::to_string(block) + ", but the index holds " +
                     std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks"));
            }
            throw;
        }
    }

    const ByteSource& source_;
    Expected expected_;
    std::uint32_t blocks_ = 0;
};

// The index of a small table takes a few blocks: read whole in one read, it costs one system call
// instead of one for the header and one per block. Larger ones are walked block by block.
inline constexpr std::uint64_t kReadWholeUpTo = 64 * 1024;

PrimaryIndex readIndex(const ByteSource& index, const Expected& expected) {
    if (index.size() <= kReadWholeUpTo) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(index.size()));
        index.readAt(0, bytes);
        const MemoryByteSource whole(std::move(bytes), index.name());
        return IndexReader(whole, expected).read();
    }
    return IndexReader(index, expected).read();
}

}  // namespace

PrimaryIndex readPrimaryIndex(const ByteSource& index, const Table& table) {
    Expected expected;
    const TableInfo& info = table.info();
    expected.keyFields = info.keyFieldCount;
    std::uint32_t width = 0;
    for (std::size_t i = 0; i < info.keyFieldCount && i < table.fields().size(); ++i) {
        width += table.fields()[i].width;
    }
    expected.keyWidth = width;
    expected.tableBlocks = table.blocksInFile();
    expected.tableEncryption = info.encryption;
    return readIndex(index, expected);
}

PrimaryIndex readOrphanIndex(const ByteSource& index) {
    return readIndex(index, Expected{});
}

bool indexOutOfDate(const PrimaryIndex& index, const IndexedCounts& table) noexcept {
    if (index.damaged()) {
        return false;
    }
    return index.levelOneRecords != table.records ||
           (table.records > 0 && index.levelOneEntries != table.blocksInUse);
}

}  // namespace paradox
