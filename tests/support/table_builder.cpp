/*
 * Builds the bytes of Paradox tables and of their primary indexes from a TableSpec, as fixtures
 * for tests. buildTable checks the spec, shares the records out over the chain blocks, lays out
 * the header, fills the blocks and finally encrypts and cuts the image. buildPrimaryIndex repeats
 * the same sharing out, so an index matches the table built from the same spec and record count.
 * The put and get functions work on a finished image too, which lets a test damage or inspect a
 * file after it was built. A spec that cannot be built raises std::invalid_argument, an access
 * outside the image std::out_of_range.
 */
#include "table_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <stdexcept>

#include "engine/crypt.h"

namespace tavrel_test {

namespace {

// Layout facts of the header (all integers little-endian):
//   0x00..0x57  fixed header, every version
//   0x58..0x77  data header, version >= 5 only
//   then        field descriptors (type, size) * n, table-name pointer (4), field-name pointers
//               (4 * n), table name (79 bytes, 261 from version 12), field names (NUL-terminated),
//               and from version 5 on the field numbers (u16 * n) and the sort-order name.
// The pointers are the creating engine's memory addresses; real files hold values such as these.
constexpr std::uint32_t kFakePointer = 0x6BDFE300;
constexpr std::uint32_t kUpdateTime = 0x5EF269B8;
constexpr std::uint32_t kEncryptionMarker = 0xFF00FF00;
// The stored offsets of the field numbers and of the sort-order name count from here, not from the
// start of the file.
constexpr std::size_t kDataHeader = 0x58;
// Three 16-bit numbers: the next block, the previous block and the offset of the last record
// within the block's data.
constexpr std::size_t kBlockHeaderSize = 6;

// Being [[noreturn]], it may stand where a value would otherwise have to be returned.
[[noreturn]] void fail(const std::string& what) {
    throw std::invalid_argument("table builder: " + what);
}

// The first comparison keeps the subtraction in the second from wrapping below zero, and the sum
// offset + size, which could overflow, is not formed at all.
void requireRange(const Bytes& bytes, std::size_t offset, std::size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) {
        throw std::out_of_range("table builder: " + std::to_string(size) + " bytes at offset " +
                                std::to_string(offset) + " are outside " + std::to_string(bytes.size()));
    }
}

[[noreturn]] void wrongKind(const FieldSpec& field) {
    fail("value of the wrong kind for field " + field.name);
}

bool hasDataHeader(std::uint8_t version) {
    return version >= 5;
}

// The length includes the terminating NUL, so the longest usable name is one byte shorter.
std::size_t tableNameLength(std::uint8_t version) {
    return version >= 12 ? 261 : 79;
}

// Integer rule: big-endian, most significant bit inverted.
Bytes encodeInteger(long long value, std::size_t width, const std::string& field) {
    // Width 2 gives 32767 and width 4 gives 2147483647; the range accepted is the same on both
    // sides of zero.
    const long long limit = (1LL << (8 * width - 1)) - 1;
    // The most negative value of the width would be stored as all zeros, the blank's image.
    if (value > limit || value < -limit) {
        fail("value " + std::to_string(value) + " does not fit field " + field);
    }
    auto bits = static_cast<unsigned long long>(value);
    // Flipping the sign bit makes the stored bytes sort like the numbers, which sortRecordsByKey
    // relies on. In width 2, -1 is FF FF and becomes 7F FF, while 1 is 00 01 and becomes 80 01.
    bits ^= 1ULL << (8 * width - 1);
    Bytes out(width);
    for (std::size_t i = 0; i < width; ++i) {
        out[width - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return out;
}

// Float rule: IEEE double big-endian; non-negative: top bit set; negative: every bit inverted.
Bytes encodeDouble(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    // The sign bit decides, not a comparison with zero. 1.0 is 3FF0 and zeros and becomes BFF0 and
    // zeros; -1.0 is BFF0 and zeros and becomes 400F followed by FF bytes. Bytewise order thus
    // follows numeric order, and 0.0 keeps its top bit and differs from a blank.
    if ((bits >> 63) == 0) {
        bits |= 1ULL << 63;
    } else {
        bits = ~bits;
    }
    Bytes out(8);
    for (std::size_t i = 0; i < 8; ++i) {
        out[7 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return out;
}

// Dates and times share the integer encoding. A type listed neither here nor in isDoubleCode takes
// no Integer value in encodeValue.
bool isIntegerCode(std::uint8_t type) {
    return type == fieldcode::Short || type == fieldcode::Long || type == fieldcode::AutoInc ||
           type == fieldcode::Date || type == fieldcode::Time;
}

bool isDoubleCode(std::uint8_t type) {
    return type == fieldcode::Number || type == fieldcode::Currency || type == fieldcode::Timestamp;
}

// Joins the field images in field order. The index serves the error message only, and blanks have
// to be given as values too, since the counts must agree.
Bytes encodeRecord(const TableSpec& spec, const Record& record, std::size_t index) {
    if (record.size() != spec.fields.size()) {
        fail("record " + std::to_string(index) + " has " + std::to_string(record.size()) + " values for " +
             std::to_string(spec.fields.size()) + " fields");
    }
    Bytes out;
    out.reserve(recordSize(spec));
    for (std::size_t i = 0; i < record.size(); ++i) {
        const Bytes image = encodeValue(spec.fields[i], record[i]);
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

// The records of each chain block, in chain order.
std::vector<std::size_t> chainBlockCounts(const TableSpec& spec, std::size_t capacity, std::size_t total) {
    // Explicit counts win over recordsPerBlock. A count of 0 is allowed and puts an empty block
    // into the chain.
    if (!spec.blockRecordCounts.empty()) {
        std::size_t sum = 0;
        for (std::size_t count : spec.blockRecordCounts) {
            if (count > capacity) {
                fail("a block cannot hold " + std::to_string(count) + " records (capacity " +
                     std::to_string(capacity) + ")");
            }
            sum += count;
        }
        if (sum != total) {
            fail("blockRecordCounts add up to " + std::to_string(sum) + ", not to the " +
                 std::to_string(total) + " records");
        }
        return spec.blockRecordCounts;
    }
    const std::size_t perBlock = spec.recordsPerBlock.value_or(capacity);
    // A step of 0 would keep the loop below from ending.
    if (perBlock == 0 || perBlock > capacity) {
        fail("recordsPerBlock must be 1.." + std::to_string(capacity));
    }
    std::vector<std::size_t> counts;
    // Fills blocks evenly and leaves the rest to the last: 10 records at 4 per block give 4, 4 and
    // 2. Without records there are no chain blocks at all.
    for (std::size_t done = 0; done < total; done += perBlock) {
        counts.push_back(std::min(perBlock, total - done));
    }
    return counts;
}

// Chain block numbers in chain order; checks that chain and free list use every block once.
std::vector<std::uint16_t> chainBlockNumbers(const TableSpec& spec, std::size_t chainBlocks) {
    const std::size_t total = chainBlocks + spec.freeBlocks.size();
    // Block numbers are stored in 16 bits, and 0 is kept to mean no block.
    if (total > std::numeric_limits<std::uint16_t>::max()) {
        fail("more than 65535 blocks");
    }
    std::vector<std::uint16_t> chain = spec.chainOrder;
    // By default the chain runs upwards past the free blocks: 3 chain blocks with block 2 free
    // give 1, 3, 4.
    if (chain.empty()) {
        for (std::size_t n = 1; n <= total; ++n) {
            const auto block = static_cast<std::uint16_t>(n);
            if (std::find(spec.freeBlocks.begin(), spec.freeBlocks.end(), block) == spec.freeBlocks.end()) {
                chain.push_back(block);
            }
        }
    }
    // For a default chain this also catches a free block that is repeated or out of range, because
    // then too few numbers were left out above.
    if (chain.size() != chainBlocks) {
        fail("the chain has " + std::to_string(chain.size()) + " blocks, the records need " +
             std::to_string(chainBlocks));
    }
    // Slot 0 stays unused so that block numbers index directly. Chain and free list together have
    // exactly total entries, so if none is repeated or out of range, none is missing either.
    std::vector<bool> seen(total + 1, false);
    auto mark = [&](std::uint16_t block) {
        if (block == 0 || block > total || seen[block]) {
            fail("chainOrder and freeBlocks must name each block 1.." + std::to_string(total) + " once");
        }
        seen[block] = true;
    };
    std::for_each(chain.begin(), chain.end(), mark);
    std::for_each(spec.freeBlocks.begin(), spec.freeBlocks.end(), mark);
    return chain;
}

// Moves at past the name and its NUL. The NUL itself is not written: the buffer must hold zeros
// there, and the caller must have left room, as the copy checks no bounds.
void putName(Bytes& header, std::size_t& at, const std::string& name) {
    std::copy(name.begin(), name.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
    at += name.size() + 1;
}

// The header up to its used length, and that length's conventional header size.
struct HeaderImage {
    Bytes bytes;  // used length
    // Stays 0 for version 3, which neither branch of the computation below covers.
    std::size_t realHeaderSize = 0;
};

// Works out the offsets first, since the used length must be known before the buffer exists, and
// then fills it in. The figures that depend on the blocks and on the padded header size remain
// zero here; buildTable adds them.
HeaderImage buildHeaderImage(const TableSpec& spec) {
    const std::size_t n = spec.fields.size();
    const std::size_t fieldArray = fieldArrayOffset(spec.version);
    // For version 12 with 3 fields the descriptors start at 120, the table-name pointer at 126,
    // the field-name pointers at 130, the table name at 142 and the field names at 403.
    const std::size_t tableNamePtr = fieldArray + 2 * n;
    const std::size_t fieldNamePtrs = tableNamePtr + 4;
    const std::size_t tableName = fieldNamePtrs + 4 * n;
    const std::size_t fieldNames = tableName + tableNameLength(spec.version);
    std::size_t namesLength = 0;
    for (const FieldSpec& field : spec.fields) {
        namesLength += field.name.size() + 1;
    }
    const std::size_t fieldNumbers = fieldNames + namesLength;
    const std::size_t sortName = fieldNumbers + 2 * n;
    std::size_t used = fieldNumbers;
    std::size_t realHeaderSize = 0;
    if (hasDataHeader(spec.version)) {
        used = sortName + spec.sortOrder.name.size() + 1;
        realHeaderSize = used;
    } else if (spec.version == 4) {
        // 3.5 tables leave a few zero bytes after the names and count them as used.
        used = fieldNumbers + 6;
        realHeaderSize = used;
    }
    // Refusing equality too leaves a byte for the NUL.
    if (spec.tableName.size() >= tableNameLength(spec.version)) {
        fail("table name too long");
    }

    // The zero fill ends the names written by putName and pads the table name to its fixed length.
    Bytes h(used, 0);
    putU16(h, header::RecordSize, static_cast<std::uint16_t>(recordSize(spec)));
    putU8(h, header::FileType, spec.keyFields > 0 ? 0 : 2);
    putU8(h, header::BlockSizeCode, spec.blockSizeCode);
    putU32(h, 0x16, kFakePointer + 0x10);
    putU32(h, 0x1A, kFakePointer + 0x20);
    putU16(h, header::NumFields, static_cast<std::uint16_t>(n));
    putU16(h, header::NumKeyFields, spec.keyFields);
    // 3.x tables keep the password checksum at 0x25; later levels put a marker there and the checksum
    // in the data header.
    const std::uint32_t checksum = paradox::crypt::passwordChecksum(spec.password);
    putU32(h, header::Encryption1, hasDataHeader(spec.version) ? kEncryptionMarker : checksum);
    putU8(h, header::SortOrderId, spec.sortOrder.id);
    putU32(h, 0x30, kFakePointer + 0x30);
    putU32(h, 0x34, kFakePointer + 0x40);
    putU8(h, header::FileVersion, spec.version);
    if (spec.password.empty()) {
        putU8(h, 0x3E, 0x1F);
        putU8(h, 0x3F, 0x0F);
    } else {
        // As in the public protected samples: 0 0 here and a runtime pointer in cryptInfoStart.
        putU32(h, 0x40, kFakePointer + 0x200);
    }
    putI32(h, header::AutoIncCounter, spec.counter);
    putU16(h, header::RealHeaderSize, static_cast<std::uint16_t>(realHeaderSize));
    if (hasDataHeader(spec.version)) {
        putU8(h, 0x56, 0x20);
        putU16(h, header::FileVerId2, static_cast<std::uint16_t>(0x0100 + spec.version));
        putU16(h, header::FileVerId3, static_cast<std::uint16_t>(0x0100 + spec.version));
        putU32(h, header::Encryption2, checksum);
        putU32(h, 0x60, kUpdateTime);
        // One above the highest of the field numbers 1..n written further down.
        putU16(h, header::HiFieldId, static_cast<std::uint16_t>(n + 1));
        putU16(h, header::FieldNumbersOffset, static_cast<std::uint16_t>(fieldNumbers - kDataHeader));
        putU16(h, header::CodePage, spec.sortOrder.codePage);
        putU8(h, 0x6C, 0x01);
        putU8(h, 0x6D, 0x01);
        putU16(h, header::SortNameOffset, static_cast<std::uint16_t>(sortName - kDataHeader));
    }
    for (std::size_t i = 0; i < n; ++i) {
        putU8(h, fieldArray + 2 * i, spec.fields[i].type);
        putU8(h, fieldArray + 2 * i + 1, spec.fields[i].size);
        putU32(h, fieldNamePtrs + 4 * i, kFakePointer + 0x100 + static_cast<std::uint32_t>(16 * i));
    }
    putU32(h, tableNamePtr, kFakePointer + 0x80);
    std::size_t at = tableName;
    putName(h, at, spec.tableName);
    at = fieldNames;
    for (const FieldSpec& field : spec.fields) {
        putName(h, at, field.name);
    }
    if (hasDataHeader(spec.version)) {
        for (std::size_t i = 0; i < n; ++i) {
            putU16(h, fieldNumbers + 2 * i, static_cast<std::uint16_t>(i + 1));
        }
        at = sortName;
        putName(h, at, spec.sortOrder.name);
    }
    return {std::move(h), realHeaderSize};
}

// An explicit size wins if the header fits into it. Otherwise version 3 gets no padding and later
// versions are padded to a multiple of 2048.
std::size_t chooseHeaderSize(const TableSpec& spec, std::size_t used) {
    if (spec.headerSize) {
        if (*spec.headerSize < used) {
            fail("headerSize " + std::to_string(*spec.headerSize) + " is below the used length " +
                 std::to_string(used));
        }
        return *spec.headerSize;
    }
    if (spec.version == 3) {
        return used;
    }
    // Rounds up: 403 becomes 2048 and 2049 becomes 4096, while an exact multiple stays as it is.
    const std::size_t size = (used + 2047) / 2048 * 2048;
    // The size goes into a 16-bit header field, so 63488 is the largest multiple that passes.
    if (size > std::numeric_limits<std::uint16_t>::max()) {
        fail("header too large");
    }
    return size;
}

// Has to run before the layout code, which divides by the record size and narrows sizes to 16 bits
// on the strength of these limits.
void checkSpec(const TableSpec& spec) {
    if (spec.version < 3 || spec.version > 12) {
        fail("version must be 3..12");
    }
    // The code is the block size in KiB. At 32 the data area has 32762 bytes, so an offset within
    // it still fits the signed 16-bit number in the block header.
    if (spec.blockSizeCode < 1 || spec.blockSizeCode > 32) {
        fail("blockSizeCode must be 1..32");
    }
    if (spec.fields.empty() || spec.fields.size() > 255) {
        fail("a table has 1..255 fields");
    }
    if (spec.keyFields > spec.fields.size()) {
        fail("more key fields than fields");
    }
    const std::size_t size = recordSize(spec);
    // At least one record must fit behind the block header, which makes the capacity 1 or more.
    if (size == 0 || size > spec.blockSizeCode * 1024u - kBlockHeaderSize) {
        fail("record size " + std::to_string(size) + " does not fit a block");
    }
}

}  // namespace

// A Bcd field keeps its number of decimals in the size byte and takes 17 bytes whatever that
// number is; for other types the size byte is the width.
std::size_t fieldWidth(const FieldSpec& field) {
    return field.type == fieldcode::Bcd ? 17 : field.size;
}

FieldSpec alphaField(std::string name, std::uint8_t size) {
    return {std::move(name), fieldcode::Alpha, size};
}
FieldSpec dateField(std::string name) {
    return {std::move(name), fieldcode::Date, 4};
}
FieldSpec shortField(std::string name) {
    return {std::move(name), fieldcode::Short, 2};
}
FieldSpec longField(std::string name) {
    return {std::move(name), fieldcode::Long, 4};
}
FieldSpec currencyField(std::string name) {
    return {std::move(name), fieldcode::Currency, 8};
}
FieldSpec numberField(std::string name) {
    return {std::move(name), fieldcode::Number, 8};
}
FieldSpec logicalField(std::string name) {
    return {std::move(name), fieldcode::Logical, 1};
}
FieldSpec timeField(std::string name) {
    return {std::move(name), fieldcode::Time, 4};
}
FieldSpec timestampField(std::string name) {
    return {std::move(name), fieldcode::Timestamp, 8};
}
FieldSpec autoIncField(std::string name) {
    return {std::move(name), fieldcode::AutoInc, 4};
}
// The decimals travel in the size member, which fieldWidth therefore ignores for this type.
FieldSpec bcdField(std::string name, std::uint8_t decimals) {
    return {std::move(name), fieldcode::Bcd, decimals};
}
FieldSpec bytesField(std::string name, std::uint8_t size) {
    return {std::move(name), fieldcode::Bytes, size};
}
FieldSpec blobField(std::string name, std::uint8_t type, std::uint8_t size) {
    return {std::move(name), type, size};
}

// Carries bytes past the encoding rules, so a test can store an image that no typed value
// produces. encodeValue checks just their length.
Value Value::raw(Bytes bytes) {
    Value value;
    value.kind_ = Kind::Raw;
    value.raw_ = std::move(bytes);
    return value;
}

Bytes encodeValue(const FieldSpec& field, const Value& value) {
    const std::size_t width = fieldWidth(field);
    switch (value.kind()) {
        case Value::Kind::Blank:
            // A blank is all zeros whatever the type, which is why the encoders avoid that image
            // for real numbers.
            return Bytes(width, 0);
        case Value::Kind::Raw:
            if (value.bytes().size() != width) {
                fail("raw value of " + std::to_string(value.bytes().size()) + " bytes for field " +
                     field.name + " of width " + std::to_string(width));
            }
            return value.bytes();
        case Value::Kind::Integer:
            if (isIntegerCode(field.type)) {
                return encodeInteger(value.integer(), width, field.name);
            }
            // Lets a spec write plain whole numbers for fields stored as doubles.
            if (isDoubleCode(field.type)) {
                return encodeDouble(static_cast<double>(value.integer()));
            }
            wrongKind(field);
        case Value::Kind::Double:
            if (!isDoubleCode(field.type)) {
                wrongKind(field);
            }
            return encodeDouble(value.number());
        case Value::Kind::Text: {
            if (field.type != fieldcode::Alpha) {
                wrongKind(field);
            }
            // The length counts bytes, not characters. Text that fills the field has no
            // terminator, and empty text gives the same image as a blank.
            if (value.text().size() > width) {
                fail("text \"" + value.text() + "\" is longer than field " + field.name);
            }
            Bytes out(width, 0);
            std::copy(value.text().begin(), value.text().end(), out.begin());
            return out;
        }
        case Value::Kind::Logical:
            if (field.type != fieldcode::Logical) {
                wrongKind(field);
            }
            // Both values have the top bit set, so false stays distinct from a blank.
            return Bytes{static_cast<std::uint8_t>(value.logical() ? 0x81 : 0x80)};
    }
    wrongKind(field);
}

std::size_t recordSize(const TableSpec& spec) {
    std::size_t size = 0;
    for (const FieldSpec& field : spec.fields) {
        size += fieldWidth(field);
    }
    return size;
}

// Whole records behind the block header: a 1 KiB block with 54-byte records holds 1018 / 54 = 18.
// The test for 0 matters to callers that have not been through checkSpec.
std::size_t blockCapacity(const TableSpec& spec) {
    const std::size_t size = recordSize(spec);
    return size == 0 ? 0 : (spec.blockSizeCode * 1024u - kBlockHeaderSize) / size;
}

std::size_t fieldArrayOffset(std::uint8_t version) {
    return hasDataHeader(version) ? 0x78 : 0x58;
}

// Blocks are shared out before the header is built, because the header names the first and last
// block and their numbers. Encryption and truncation come last, as both work on finished blocks.
Bytes buildTable(const TableSpec& spec) {
    checkSpec(spec);
    const std::size_t recSize = recordSize(spec);
    const std::size_t blockSize = spec.blockSizeCode * 1024u;
    const std::size_t capacity = blockCapacity(spec);
    const std::vector<std::size_t> counts = chainBlockCounts(spec, capacity, spec.records.size());
    const std::vector<std::uint16_t> chain = chainBlockNumbers(spec, counts.size());
    const std::size_t totalBlocks = chain.size() + spec.freeBlocks.size();

    HeaderImage image = buildHeaderImage(spec);
    const std::size_t headerSize = chooseHeaderSize(spec, image.bytes.size());
    Bytes file = std::move(image.bytes);
    // Zeros fill the gap between the used header and headerSize as well as the blocks, so unused
    // slots read as blank unless a stale record is asked for.
    file.resize(headerSize + totalBlocks * blockSize, 0);

    putU16(file, header::HeaderSize, static_cast<std::uint16_t>(headerSize));
    // An override changes just this figure, so a test can make the header disagree with the
    // records actually stored.
    putU32(file, header::NumRecords,
           spec.headerRecordCount.value_or(static_cast<std::uint32_t>(spec.records.size())));
    // Counts the chain alone, while the two figures after it include the free blocks.
    putU16(file, header::BlocksInUse, static_cast<std::uint16_t>(chain.size()));
    putU16(file, header::FileBlocks, static_cast<std::uint16_t>(totalBlocks));
    putU16(file, header::MaxBlocks, static_cast<std::uint16_t>(totalBlocks));
    putU16(file, header::FirstBlock, chain.empty() ? 0 : chain.front());
    putU16(file, header::LastBlock, chain.empty() ? 0 : chain.back());
    putU16(file, header::FirstFreeBlock, spec.freeBlocks.empty() ? 0 : spec.freeBlocks.front());

    // Blocks are numbered from 1: with a 2048-byte header and 1 KiB blocks, block 3 starts at
    // 4096.
    const auto blockStart = [&](std::uint16_t block) { return headerSize + (block - 1u) * blockSize; };
    // The last record's offset is (count - 1) * recSize, which for no records is minus one record
    // size, -54 for 54-byte records.
    const std::int16_t emptyBlock = static_cast<std::int16_t>(-static_cast<int>(recSize));

    // Leftovers first, so that live records and block headers overwrite them.
    if (spec.staleRecord) {
        const Bytes stale = encodeRecord(spec, *spec.staleRecord, spec.records.size());
        // Reaches the free blocks and the unused slots of chain blocks too, so a reader that goes
        // past the live records meets plausible data instead of zeros.
        for (std::uint16_t block = 1; block <= totalBlocks; ++block) {
            for (std::size_t slot = 0; slot < capacity; ++slot) {
                std::copy(stale.begin(), stale.end(),
                          file.begin() + static_cast<std::ptrdiff_t>(blockStart(block) + kBlockHeaderSize +
                                                                     slot * recSize));
            }
        }
    }

    // Runs on from block to block, so records follow the chain and not the file: with the chain 2,
    // 1 the first record lands in block 2.
    std::size_t recordIndex = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::size_t start = blockStart(chain[i]);
        const std::uint16_t next = i + 1 < chain.size() ? chain[i + 1] : 0;
        const std::uint16_t prev = i > 0 ? chain[i - 1] : 0;
        // Empty blocks are handled apart because counts[i] is unsigned and 0 - 1 would wrap.
        const auto addDataSize =
            counts[i] == 0 ? emptyBlock : static_cast<std::int16_t>((counts[i] - 1) * recSize);
        putU16(file, start, next);
        putU16(file, start + 2, prev);
        putI16(file, start + 4, addDataSize);
        for (std::size_t slot = 0; slot < counts[i]; ++slot, ++recordIndex) {
            const Bytes record = encodeRecord(spec, spec.records[recordIndex], recordIndex);
            std::copy(record.begin(), record.end(),
                      file.begin() + static_cast<std::ptrdiff_t>(start + kBlockHeaderSize + slot * recSize));
        }
    }
    // Links the free blocks in the order of the list, starting from the one the header names; 0
    // ends it.
    for (std::size_t i = 0; i < spec.freeBlocks.size(); ++i) {
        const std::size_t start = blockStart(spec.freeBlocks[i]);
        const std::uint16_t next = i + 1 < spec.freeBlocks.size() ? spec.freeBlocks[i + 1] : 0;
        putU16(file, start, next);
        putU16(file, start + 2, 0);  // a free block keeps a stale prev; any value will do
        putI16(file, start + 4, emptyBlock);
    }

    // Password protection scrambles every block as a whole, block header included, before the file
    // is cut short.
    if (!spec.password.empty()) {
        const std::uint32_t checksum = paradox::crypt::passwordChecksum(spec.password);
        // The block's own number goes into its encryption, so it must be the number in the file,
        // not the position in the chain. The header stays readable.
        for (std::uint16_t block = 1; block <= totalBlocks; ++block) {
            paradox::crypt::encryptDbBlock(
                std::span<std::uint8_t>(file).subspan(blockStart(block), blockSize), checksum, block);
        }
    }

    if (spec.truncateLastBlockTo) {
        // Without blocks, totalBlocks - 1 below would wrap.
        if (totalBlocks == 0 || *spec.truncateLastBlockTo > blockSize) {
            fail("truncateLastBlockTo needs a last block of at least that size");
        }
        // The block cut short is the last in the file, which need not be the last of the chain.
        // What remains of it is the start of the block as encrypted whole.
        file.resize(headerSize + (totalBlocks - 1) * blockSize + *spec.truncateLastBlockTo);
    }
    return file;
}

void writeTable(const std::string& path, const TableSpec& spec) {
    writeFile(path, buildTable(spec));
}

namespace {

// An index entry's value: big-endian with the top bit inverted, read back as an unsigned number (block
// numbers go up to 65535).
void putIndexShort(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    // Block 1 is stored as 80 01 and block 40000, 0x9C40, as 1C 40.
    putU8(bytes, offset, static_cast<std::uint8_t>((value ^ 0x8000u) >> 8));
    putU8(bytes, offset + 1, static_cast<std::uint8_t>(value ^ 0x8000u));
}

// One index record at whichever level: the first key beneath it, the block it points to (a table
// block on level 1, an index block above) and the number of table records below. The count is 32
// bits wide because upper levels add up many blocks.
struct IndexEntry {
    Bytes key;
    std::uint16_t block = 0;
    std::uint32_t records = 0;
};

}  // namespace

Bytes buildPrimaryIndex(const TableSpec& spec) {
    return buildPrimaryIndex(spec, spec.records.size(), [&](std::size_t i) { return spec.records[i]; });
}

// Asks for just the first record of each non-empty block, so a large index can be built without
// holding its records in memory. spec.records is not used here; the records must come in key
// order, which is not checked.
Bytes buildPrimaryIndex(const TableSpec& spec,
                        std::size_t recordCount,
                        const std::function<Record(std::size_t)>& record) {
    checkSpec(spec);
    if (spec.keyFields == 0) {
        fail("an unkeyed table has no primary index");
    }
    std::size_t keyWidth = 0;
    for (std::size_t i = 0; i < spec.keyFields; ++i) {
        keyWidth += fieldWidth(spec.fields[i]);
    }
    // Behind the key stand three 2-byte numbers: the block, the record count and a zero.
    const std::size_t recSize = keyWidth + 6;
    const std::size_t blockSize = spec.blockSizeCode * 1024u;
    const std::size_t perBlock = (blockSize - kBlockHeaderSize) / recSize;

    // Level 1: one entry per chain block with records, holding its first record's key.
    const std::vector<std::size_t> counts = chainBlockCounts(spec, blockCapacity(spec), recordCount);
    const std::vector<std::uint16_t> chain = chainBlockNumbers(spec, counts.size());
    std::vector<std::vector<IndexEntry>> levels(1);
    std::size_t first = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // An empty chain block has no first key and gets no entry, though it stays in the table's
        // chain.
        if (counts[i] > 0) {
            const Bytes image = encodeRecord(spec, record(first), first);
            levels[0].push_back({Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(keyWidth)),
                                 chain[i], static_cast<std::uint32_t>(counts[i])});
        }
        first += counts[i];
    }
    // Upper levels until one block holds a level; their blocks are numbered once all levels are known.
    std::vector<std::size_t> blocksOf;  // blocks each level takes, level 1 first
    while (true) {
        // This reference points into levels, so the push_back that may move the elements comes
        // after its last use.
        const std::vector<IndexEntry>& below = levels.back();
        // Rounds up and keeps at least one block, so an empty table still gets a root. With 100
        // entries per block, 250 entries take 3 blocks, whose 3 entries above fit one block, and
        // the loop ends with two levels.
        const std::size_t blocks = std::max<std::size_t>(1, (below.size() + perBlock - 1) / perBlock);
        blocksOf.push_back(blocks);
        if (blocks == 1) {
            break;
        }
        std::vector<IndexEntry> above;
        for (std::size_t b = 0; b < blocks; ++b) {
            IndexEntry entry{below[b * perBlock].key, 0, 0};  // the block number is set below
            for (std::size_t e = b * perBlock; e < std::min(below.size(), (b + 1) * perBlock); ++e) {
                entry.records += below[e].records;
            }
            above.push_back(std::move(entry));
        }
        levels.push_back(std::move(above));
    }
    // The root is block 1; each level's blocks follow the level above it.
    const std::size_t depth = levels.size();
    std::vector<std::size_t> firstBlockOf(depth);
    std::size_t next = 1;
    // Counts down from the root level to level 1 at index 0. In the example the root is block 1
    // and level 1 takes blocks 2 to 4.
    for (std::size_t level = depth; level-- > 0;) {
        firstBlockOf[level] = next;
        next += blocksOf[level];
    }
    const std::size_t totalBlocks = next - 1;
    if (totalBlocks > std::numeric_limits<std::uint16_t>::max()) {
        fail("the index needs more than 65535 blocks");
    }
    // Entry e of a level stands for block e of the level below. Level 1 is skipped, as its entries
    // already hold table block numbers.
    for (std::size_t level = 1; level < depth; ++level) {
        for (std::size_t e = 0; e < levels[level].size(); ++e) {
            levels[level][e].block = static_cast<std::uint16_t>(firstBlockOf[level - 1] + e);
        }
    }

    // Header: the fixed part, the key fields' descriptors at 0x58, a pointer and the name.
    const std::size_t headerSize = 2048;
    Bytes file(headerSize + totalBlocks * blockSize, 0);
    // The header of an index counts the entries of all its levels, not the records of the table.
    std::size_t indexRecords = 0;
    for (const auto& level : levels) {
        indexRecords += level.size();
    }
    const bool empty = levels[0].empty();
    putU16(file, header::RecordSize, static_cast<std::uint16_t>(recSize));
    putU16(file, header::HeaderSize, static_cast<std::uint16_t>(headerSize));
    putU8(file, header::FileType, 1);
    putU8(file, header::BlockSizeCode, spec.blockSizeCode);
    putU32(file, header::NumRecords, static_cast<std::uint32_t>(indexRecords));
    putU16(file, header::BlocksInUse, static_cast<std::uint16_t>(totalBlocks));
    putU16(file, header::FileBlocks, static_cast<std::uint16_t>(totalBlocks));
    putU16(file, header::FirstBlock, 1);
    putU16(file, header::LastBlock, static_cast<std::uint16_t>(totalBlocks));
    putU16(file, 0x1E, 1);                                            // root block
    // An empty index reports 0 levels although its root block exists.
    putU8(file, 0x20, empty ? 0 : static_cast<std::uint8_t>(depth));  // levels
    putU16(file, header::NumFields, spec.keyFields);
    putU8(file, header::SortOrderId, spec.sortOrder.id);
    putU8(file, header::FileVersion, spec.version);
    // Even 255 key fields leave room: 88 + 510 for descriptors + 4 + at most 261 for the name make
    // 863 of the 2048 bytes.
    std::size_t at = 0x58;
    for (std::size_t i = 0; i < spec.keyFields; ++i) {
        putU8(file, at++, spec.fields[i].type);
        putU8(file, at++, spec.fields[i].size);
    }
    putU32(file, at, kFakePointer + 0x80);
    at += 4;
    // "CUSTOMER.DB" becomes "CUSTOMER.PX". A name without a dot is kept whole, since rfind then
    // gives npos.
    const std::string name = spec.tableName.substr(0, spec.tableName.rfind('.')) + ".PX";
    putName(file, at, name.substr(0, tableNameLength(spec.version) - 1));

    // Blocks: level by level from the root, all on one chain 1 -> 2 -> ... -> n.
    for (std::size_t level = depth; level-- > 0;) {
        const std::vector<IndexEntry>& entries = levels[level];
        for (std::size_t b = 0; b < blocksOf[level]; ++b) {
            const auto block = static_cast<std::uint16_t>(firstBlockOf[level] + b);
            const std::size_t from = b * perBlock;
            const std::size_t to = std::min(entries.size(), from + perBlock);
            // Signed, so that the empty root with 0 entries yields minus one record size below,
            // the mark of an empty block.
            const auto held = static_cast<int>(to - from);
            // Finds the block through the header size and block size code already in the image, so
            // those must be written before this loop.
            setBlockHeader(file, block, block == totalBlocks ? 0 : static_cast<std::uint16_t>(block + 1),
                           static_cast<std::uint16_t>(block - 1),
                           static_cast<std::int16_t>((held - 1) * static_cast<int>(recSize)));
            for (std::size_t e = from; e < to; ++e) {
                const std::size_t slot = blockOffset(file, block) + kBlockHeaderSize + (e - from) * recSize;
                std::copy(entries[e].key.begin(), entries[e].key.end(),
                          file.begin() + static_cast<std::ptrdiff_t>(slot));
                putIndexShort(file, slot + keyWidth, entries[e].block);
                // A count above 32767 is written as 32767.
                putIndexShort(
                    file, slot + keyWidth + 2,
                    static_cast<std::uint16_t>(std::min<std::uint32_t>(entries[e].records, 0x7FFF)));
                putIndexShort(file, slot + keyWidth + 4, 0);
            }
        }
    }
    return file;
}

void writePrimaryIndex(const std::string& path, const TableSpec& spec) {
    writeFile(path, buildPrimaryIndex(spec));
}

// Compares the encoded keys byte by byte, which puts numbers in numeric order and text in order of
// its byte values, whatever sort order the spec names. Records with equal keys keep their order,
// and an unkeyed spec stays as it was. The builders do not sort, so call this before building when
// the records are not in key order.
void sortRecordsByKey(TableSpec& spec) {
    const std::size_t keys = spec.keyFields;
    const auto keyImage = [&](const Record& record) {
        Bytes image;
        // A record that is too short is compared by the values it has; encodeRecord reports it
        // later.
        for (std::size_t i = 0; i < keys && i < record.size(); ++i) {
            const Bytes value = encodeValue(spec.fields[i], record[i]);
            image.insert(image.end(), value.begin(), value.end());
        }
        return image;
    };
    std::stable_sort(spec.records.begin(), spec.records.end(),
                     [&](const Record& a, const Record& b) { return keyImage(a) < keyImage(b); });
}

// Month and day are not checked. For 1970-01-01 the March-based year is 1969, so era is 4,
// yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 584388 + 135080 - 719468 is 0, and the result
// is 719163.
std::int32_t dayNumber(int year, int month, int day) {
    // Days from 1970-01-01 (proleptic Gregorian, March-based years), then shifted so 0001-01-01 = 1.
    const int y = month <= 2 ? year - 1 : year;
    // Subtracting 399 makes the division round down for negative years, as plain division rounds
    // towards zero.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int monthFromMarch = month > 2 ? month - 3 : month + 9;
    // The fraction gives the days before a month counted from March: 31 for April and 61 for May.
    // January and February close the year, so a leap day falls at its very end.
    const int dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int daysSince1970 = era * 146097 + dayOfEra - 719468;
    return daysSince1970 + 719163;
}

void putU8(Bytes& bytes, std::size_t offset, std::uint8_t value) {
    requireRange(bytes, offset, 1);
    bytes[offset] = value;
}

void putU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    requireRange(bytes, offset, 2);
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    requireRange(bytes, offset, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The cast keeps the two's complement bits: -54 is stored as CA FF.
void putI16(Bytes& bytes, std::size_t offset, std::int16_t value) {
    putU16(bytes, offset, static_cast<std::uint16_t>(value));
}

void putI32(Bytes& bytes, std::size_t offset, std::int32_t value) {
    putU32(bytes, offset, static_cast<std::uint32_t>(value));
}

std::uint16_t getU16(const Bytes& bytes, std::size_t offset) {
    requireRange(bytes, offset, 2);
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t getU32(const Bytes& bytes, std::size_t offset) {
    requireRange(bytes, offset, 4);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Widened before the shift, so the top byte does not run into the sign bit of an int.
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return value;
}

std::int32_t getI32(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(getU32(bytes, offset));
}

// The counter lies in the header, which is not encrypted, so this works on a password-protected
// image as well.
void setCounter(Bytes& table, std::int32_t counter) {
    putI32(table, header::AutoIncCounter, counter);
}

// Reads the sizes from the image's own header and so serves tables and indexes alike. It does not
// test that the block lies within the image.
std::size_t blockOffset(const Bytes& table, std::uint16_t block) {
    if (block == 0) {
        throw std::out_of_range("table builder: blocks are numbered from 1");
    }
    requireRange(table, header::BlockSizeCode, 1);
    const std::size_t blockSize = table[header::BlockSizeCode] * 1024u;
    return getU16(table, header::HeaderSize) + (block - 1u) * blockSize;
}

// Writes plain bytes; on a password-protected image they replace encrypted ones. addDataSize is
// (records - 1) * record size, negative for an empty block.
void setBlockHeader(Bytes& table,
                    std::uint16_t block,
                    std::uint16_t next,
                    std::uint16_t prev,
                    std::int16_t addDataSize) {
    const std::size_t start = blockOffset(table, block);
    putU16(table, start, next);
    putU16(table, start + 2, prev);
    putI16(table, start + 4, addDataSize);
}

}  // namespace tavrel_test
