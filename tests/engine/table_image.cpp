// Hand-laid Paradox table bytes for the engine's tests.
#include "table_image.h"

#include <stdexcept>

namespace engine_test {

namespace {

// Builds a table file in memory byte by byte and hands it to the engine. The constructor lays out
// the header and fills recordSize_, headerSize_ and blockSize_, from which later calls compute
// where a block, record or field starts. putBlock has to come before putInteger, putAlpha or
// putAddDataSize on the same block, because it grows the buffer and put8 throws past the end. The
// first-block link at 0x0E stays zero until the caller sets it. One width rule serves both record
// size and field offsets, so they agree.
std::uint16_t widthOf(const ImageField& field) {
    return field.type == 0x17 ? 17 : field.size;  // BCD takes 17 bytes whatever its decimals
}

}  // namespace

TableImage::TableImage(std::uint8_t version,
                       std::uint8_t fileType,
                       std::uint8_t blockSizeKiB,
                       const std::vector<ImageField>& fields,
                       std::uint16_t headerSize)
    : fields_(fields), blockSize_(std::size_t{blockSizeKiB} * 1024) {
    const std::size_t n = fields.size();
    descriptorsOffset_ = version >= 5 ? 0x78 : 0x58;
    const std::size_t tableName = version >= 12 ? 261 : 79;
    // With 3 fields at version 12: 120 + 6 + 4 + 12 + 261 = 403.
    namesOffset_ = descriptorsOffset_ + 2 * n + 4 + 4 * n + tableName;
    std::size_t namesEnd = namesOffset_;
    for (const ImageField& field : fields) {
        namesEnd += field.name.size() + 1;
    }
    headerSize_ = headerSize == 0 ? namesEnd : headerSize;
    // The name loop below writes with unchecked indexing, so this test is what keeps it inside the
    // buffer.
    if (headerSize_ < namesEnd) {
        throw std::invalid_argument("header too small for the fields");
    }
    bytes_.assign(headerSize_, 0);
    for (const ImageField& field : fields) {
        recordSize_ = static_cast<std::uint16_t>(recordSize_ + widthOf(field));
    }

    put16(0x00, recordSize_);                              // recordSize
    put16(0x02, static_cast<std::uint16_t>(headerSize_));  // headerSize
    put8(0x04, fileType);                                  // 0 keyed, 2 unkeyed
    put8(0x05, blockSizeKiB);                              // block size code
    put16(0x21, static_cast<std::uint16_t>(n));            // numFields
    put16(0x23, fileType == 0 ? 1 : 0);                    // numKeyFields: the first field in keyed tables
    put32(0x25, version >= 5 ? 0xFF00FF00u : 0);           // encryption1: plain
    put8(0x39, version);                                   // fileVersion
    // Below version 5 the descriptors themselves start at 0x58, so these writes would land on
    // them.
    if (version >= 5) {
        put16(0x58, static_cast<std::uint16_t>(0x100 + version));  // fileVerID2
        put16(0x5A, static_cast<std::uint16_t>(0x100 + version));  // fileVerID3
        put32(0x5C, 0);                                            // encryption2: plain
        put16(0x6A, 1252);                                         // codePage
    }
    for (std::size_t i = 0; i < n; ++i) {
        put8(descriptorsOffset_ + 2 * i, fields[i].type);      // field type
        // The size byte is stored as given, so a BCD field keeps its 2 here although it takes 17
        // bytes in a record.
        put8(descriptorsOffset_ + 2 * i + 1, fields[i].size);  // field size
    }
    std::size_t at = namesOffset_;
    for (const ImageField& field : fields) {
        for (const char c : field.name) {
            bytes_[at++] = static_cast<std::uint8_t>(c);
        }
        bytes_[at++] = 0;
    }
}

void TableImage::put8(std::size_t offset, std::uint8_t value) {
    bytes_.at(offset) = value;
}

void TableImage::put16(std::size_t offset, std::uint16_t value) {
    put8(offset, static_cast<std::uint8_t>(value & 0xFF));
    put8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void TableImage::put32(std::size_t offset, std::uint32_t value) {
    put16(offset, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::size_t TableImage::blockOffset(std::uint16_t block) const {
    // Blocks count from 1, since 0 in a link means no block. With a 2048-byte header and 1 KiB
    // blocks, block 2 starts at 3072.
    return headerSize_ + (std::size_t{block} - 1) * blockSize_;
}

void TableImage::putBlock(std::uint16_t block, std::uint16_t next, std::uint16_t prev, int records) {
    const std::size_t end = blockOffset(block) + blockSize_;
    // Grows but never shrinks, so blocks can be written in any order and a gap reads as zeros.
    if (bytes_.size() < end) {
        bytes_.resize(end, 0);
    }
    put16(blockOffset(block), next);
    put16(blockOffset(block) + 2, prev);
    // Distance from the first record to the last: with 31-byte records, 2 records give 31, 1 gives
    // 0 and 0 gives -31.
    putAddDataSize(block, static_cast<std::int16_t>((records - 1) * recordSize_));
}

void TableImage::putAddDataSize(std::uint16_t block, std::int16_t addDataSize) {
    put16(blockOffset(block) + 4, static_cast<std::uint16_t>(addDataSize));
}

std::size_t TableImage::fieldOffset(std::size_t field) const {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < field; ++i) {
        offset += widthOf(fields_.at(i));
    }
    return offset;
}

void TableImage::putInteger(std::uint16_t block,
                            int record,
                            std::size_t field,
                            std::optional<std::int32_t> value) {
    // The 6 bytes are next, prev and addDataSize. The record count is not touched, so a record
    // beyond it is written but not counted.
    const std::size_t at = blockOffset(block) + 6 + std::size_t(record) * recordSize_ + fieldOffset(field);
    const auto encoded = encodeInteger(value, widthOf(fields_.at(field)));
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        put8(at + i, encoded[i]);
    }
}

void TableImage::putAlpha(std::uint16_t block, int record, std::size_t field, const std::string& text) {
    const std::size_t at = blockOffset(block) + 6 + std::size_t(record) * recordSize_ + fieldOffset(field);
    // Longer text is cut at the field width; after shorter text the old bytes stay, zeros in a
    // fresh block.
    for (std::size_t i = 0; i < text.size() && i < widthOf(fields_.at(field)); ++i) {
        put8(at + i, static_cast<std::uint8_t>(text[i]));
    }
}

std::unique_ptr<paradox::ByteSource> TableImage::source(const std::string& name) const {
    return std::make_unique<paradox::MemoryByteSource>(bytes_, name);
}

paradox::Table TableImage::open(const std::string& name) const {
    return paradox::Table::open(source(name));
}

std::vector<std::uint8_t> encodeInteger(std::optional<std::int32_t> value, std::size_t width) {
    std::vector<std::uint8_t> bytes(width, 0);
    if (!value) {
        return bytes;
    }
    // Two's complement of the value in `width` bytes, top bit flipped, most significant byte first.
    const std::uint32_t raw = static_cast<std::uint32_t>(*value) ^ (1u << (8 * width - 1));
    for (std::size_t i = 0; i < width; ++i) {
        // Takes just the low `width` bytes, which drops the sign extension: -7 in 2 bytes is
        // stored as 7F F9, and 100 in 4 bytes as 80 00 00 64.
        bytes[width - 1 - i] = static_cast<std::uint8_t>((raw >> (8 * i)) & 0xFF);
    }
    return bytes;
}

}  // namespace engine_test
