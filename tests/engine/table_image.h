// Hand-laid Paradox table bytes for the engine's tests: a header written field by field at its
// offsets, and blocks written one by one. Independent of the engine's own layout constants, so a
// misunderstanding in the engine cannot hide in shared code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/table.h"

namespace engine_test {

struct ImageField {
    std::string name;
    std::uint8_t type;
    std::uint8_t size;  // the descriptor's size byte
};

class TableImage {
  public:
    // A header for `fields`, with every count and link still zero. `headerSize` 0 means the exact
    // length (as 3.0 tables have it).
    TableImage(std::uint8_t version,
               std::uint8_t fileType,
               std::uint8_t blockSizeKiB,
               const std::vector<ImageField>& fields,
               std::uint16_t headerSize = 2048);

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::size_t headerSize() const { return headerSize_; }
    std::size_t blockSize() const { return blockSize_; }
    std::uint16_t recordSize() const { return recordSize_; }
    std::size_t namesOffset() const { return namesOffset_; }
    std::size_t descriptorsOffset() const { return descriptorsOffset_; }

    void put8(std::size_t offset, std::uint8_t value);
    void put16(std::size_t offset, std::uint16_t value);  // little-endian
    void put32(std::size_t offset, std::uint32_t value);  // little-endian

    std::size_t blockOffset(std::uint16_t block) const;
    // Writes block `block`'s header (growing the file to hold the whole block): the next and previous
    // blocks of the chain and addDataSize, taken from `records` (-recordSize when 0) unless given.
    void putBlock(std::uint16_t block, std::uint16_t next, std::uint16_t prev, int records);
    void putAddDataSize(std::uint16_t block, std::int16_t addDataSize);
    // Writes one field of one record in a block with the record integer encoding (0 bytes for blank).
    void putInteger(std::uint16_t block, int record, std::size_t field, std::optional<std::int32_t> value);
    void putAlpha(std::uint16_t block, int record, std::size_t field, const std::string& text);

    std::unique_ptr<paradox::ByteSource> source(const std::string& name = "fixture.db") const;
    paradox::Table open(const std::string& name = "fixture.db") const;

  private:
    std::size_t fieldOffset(std::size_t field) const;

    std::vector<std::uint8_t> bytes_;
    std::vector<ImageField> fields_;
    std::size_t headerSize_ = 0;
    std::size_t blockSize_ = 0;
    std::uint16_t recordSize_ = 0;
    std::size_t descriptorsOffset_ = 0;
    std::size_t namesOffset_ = 0;
};

// Bytes of a record integer of `width` bytes (2 or 4): big-endian, top bit flipped; nullopt = zeros.
std::vector<std::uint8_t> encodeInteger(std::optional<std::int32_t> value, std::size_t width);

}  // namespace engine_test
