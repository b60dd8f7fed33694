// Builds Paradox table files (.db) byte by byte for tests and benchmarks: any file version, block
// size, key, field list, records, counter and block layout, written the way real tables are.
//
// The builder is deliberately independent of the engine (it shares no code with it but the password
// scrambling of engine/crypt.h, which is checked on its own against pxlib and real protected tables)
// and is itself checked against a third-party reader, so that a misunderstanding of the format cannot
// hide in both.
//
// Usage:
//   TableSpec spec;
//   spec.version = 12;
//   spec.keyFields = 1;
//   spec.fields = {autoIncField("Id"), alphaField("Name", 20)};
//   spec.records = {{1, "one"}, {2, blank}, {5, "five"}};
//   spec.counter = 5;
//   writeTable(path, spec);           // or buildTable(spec) for the bytes
//
// Keyed tables: the builder writes records in the order given and never sorts them; give them in key
// order (sortRecordsByKey() does that for keys the builder can order, see there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "secrets.h"  // the passwords to open protected tables with

namespace tavrel_test {

// Field type codes as stored in the field descriptors.
namespace fieldcode {
inline constexpr std::uint8_t Alpha = 0x01;
inline constexpr std::uint8_t Date = 0x02;
inline constexpr std::uint8_t Short = 0x03;
inline constexpr std::uint8_t Long = 0x04;
inline constexpr std::uint8_t Currency = 0x05;
inline constexpr std::uint8_t Number = 0x06;
inline constexpr std::uint8_t Logical = 0x09;
inline constexpr std::uint8_t Memo = 0x0C;
inline constexpr std::uint8_t Binary = 0x0D;
inline constexpr std::uint8_t FormattedMemo = 0x0E;
inline constexpr std::uint8_t Ole = 0x0F;
inline constexpr std::uint8_t Graphic = 0x10;
inline constexpr std::uint8_t Time = 0x14;
inline constexpr std::uint8_t Timestamp = 0x15;
inline constexpr std::uint8_t AutoInc = 0x16;
inline constexpr std::uint8_t Bcd = 0x17;
inline constexpr std::uint8_t Bytes = 0x18;
}  // namespace fieldcode

struct FieldSpec {
    std::string name;   // stored as given (bytes in the table's code page), NUL-terminated
    std::uint8_t type;  // a fieldcode value, or any other byte for an unknown type
    std::uint8_t size;  // the descriptor's size byte; for BCD the number of decimals
};

// Bytes the field takes in a record: its size byte, except BCD, which always takes 17.
std::size_t fieldWidth(const FieldSpec& field);

FieldSpec alphaField(std::string name, std::uint8_t size);
FieldSpec dateField(std::string name);
FieldSpec shortField(std::string name);
FieldSpec longField(std::string name);
FieldSpec currencyField(std::string name);
FieldSpec numberField(std::string name);
FieldSpec logicalField(std::string name);
FieldSpec timeField(std::string name);
FieldSpec timestampField(std::string name);
FieldSpec autoIncField(std::string name);
FieldSpec bcdField(std::string name, std::uint8_t decimals);
FieldSpec bytesField(std::string name, std::uint8_t size);
// A BLOb field (Memo, Binary, FormattedMemo, Ole, Graphic): `size` = leader + 10.
FieldSpec blobField(std::string name, std::uint8_t type, std::uint8_t size);

// The value of one field in one record.
//   integer: Short, Long, AutoInc, Date (day number, 0001-01-01 = 1), Time (ms since midnight)
//   double:  Number, Currency, Timestamp (ms, day number * 86 400 000 + ms of the day)
//   text:    Alpha (at most the field's size, padded with zero bytes)
//   bool:    Logical
//   blank:   all zero bytes, any type
//   raw:     exactly the field's width in bytes, stored unchanged, any type (BCD, BLOb, Bytes, or a
//            deliberately odd image such as the blank-looking most negative integer)
class Value {
  public:
    enum class Kind { Blank, Integer, Double, Text, Logical, Raw };

    Value() = default;  // blank
    Value(int value) : kind_(Kind::Integer), integer_(value) {}
    Value(long value) : kind_(Kind::Integer), integer_(value) {}
    Value(long long value) : kind_(Kind::Integer), integer_(value) {}
    Value(double value) : kind_(Kind::Double), double_(value) {}
    Value(const char* text) : kind_(Kind::Text), text_(text) {}
    Value(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    Value(bool value) : kind_(Kind::Logical), logical_(value) {}

    static Value raw(Bytes bytes);

    Kind kind() const noexcept { return kind_; }
    long long integer() const noexcept { return integer_; }
    double number() const noexcept { return double_; }
    const std::string& text() const noexcept { return text_; }
    bool logical() const noexcept { return logical_; }
    const Bytes& bytes() const noexcept { return raw_; }

  private:
    Kind kind_ = Kind::Blank;
    long long integer_ = 0;
    double double_ = 0.0;
    std::string text_;
    bool logical_ = false;
    Bytes raw_;
};

inline const Value blank{};

using Record = std::vector<Value>;

// Language driver: sort-order id (header 0x29), its name (stored after the field numbers, level 4
// and later) and the code page of Alpha data (0x6A, level 4 and later).
struct SortOrder {
    std::uint8_t id = 0x4C;
    std::string name = "DBWINUS0";
    std::uint16_t codePage = 1252;
};

struct TableSpec {
    // File version byte 0x39: 3 (3.0), 4 (3.5), 5..9 (4.x), 10, 11 (5.x), 12 (7).
    std::uint8_t version = 12;
    // 0: unkeyed table (file type 2). N > 0: keyed table (file type 0), the first N fields are the key.
    std::uint16_t keyFields = 0;
    // Block size = code * 1024; 1..32.
    std::uint8_t blockSizeCode = 2;
    std::vector<FieldSpec> fields;
    std::vector<Record> records;  // one value per field; in key order for a keyed table
    std::int32_t counter = 0;     // header 0x49: the auto-increment counter (any value, also negative)
    SortOrder sortOrder;
    std::string tableName = "FIXTURE.DB";  // the name stored in the header

    // Bytes before block 1. Default: 3.0 tables the exact used length, later levels 2048 or, when
    // the header needs more, the next multiple of 2048. An override must hold the used length.
    std::optional<std::uint16_t> headerSize;
    // Header 0x06. Default: the number of records.
    std::optional<std::uint32_t> headerRecordCount;

    // Block layout. By default the records fill blocks 1, 2, ... in order, `recordsPerBlock` per
    // block (default: as many as fit), and the chain is 1 -> 2 -> ... -> n.
    std::optional<std::size_t> recordsPerBlock;
    // Records in each chain block, in chain order; a 0 puts an empty block (addDataSize =
    // -recordSize) into the chain. Overrides recordsPerBlock; must add up to the number of records.
    std::vector<std::size_t> blockRecordCounts;
    // File block numbers of the chain blocks, in chain order (e.g. {1, 3, 2}). Default 1, 2, ...
    std::vector<std::uint16_t> chainOrder;
    // File block numbers on the free list, in list order. chainOrder and freeBlocks together must
    // name every block 1..n once; with chainOrder empty the chain takes the other numbers, ascending.
    std::vector<std::uint16_t> freeBlocks;
    // When set, this record is written into every byte range no live record uses (free blocks and
    // the rest of each chain block), as left behind by deleted records; a reader must ignore it.
    std::optional<Record> staleRecord;
    // When set, the file ends this many bytes into its last block (the block with the highest number).
    std::optional<std::size_t> truncateLastBlockTo;

    // Password protection. When not empty, the header stores the password's checksum (at 0x25 in
    // 3.x tables; from 4.0 on at 0x5C, with the marker 0xFF00FF00 at 0x25) and every block, free
    // ones included, is encrypted with it. The password is taken as bytes (the table's code page).
    std::string password;
};

// Bytes per record: the sum of the field widths.
std::size_t recordSize(const TableSpec& spec);
// Records one block of the TableSpec holds at most.
std::size_t blockCapacity(const TableSpec& spec);

// The complete file. Throws std::invalid_argument when the TableSpec is inconsistent (a value of the
// wrong kind or out of range for its field, a layout that does not add up, ...).
Bytes buildTable(const TableSpec& spec);
// Builds the table and writes it to `path` (created or replaced).
void writeTable(const std::string& path, const TableSpec& spec);

// The primary index (.PX) of the keyed table `spec` describes, as buildTable lays the table out: file
// type 1, the key fields' descriptors, records of the key's width + 6 bytes, one level-1 entry per
// chain block that holds records (the key of its first record, the block number, its record count,
// an unused 0; the three as Short-encoded values), and above level 1 as many levels as it takes for one
// root block, each entry naming a block of the level below with the sum of its counts (capped at
// 32767, the largest Short). The root is block 1, the levels follow it top down, and every block is
// on one chain in that order. An emptied table's index has 0 levels and one empty block. Throws
// std::invalid_argument for an unkeyed table.
Bytes buildPrimaryIndex(const TableSpec& spec);
// The same for a table whose `recordCount` records come from a generator (spec.records unused), as
// streamTable writes it; only the first record of each block is asked for.
Bytes buildPrimaryIndex(const TableSpec& spec,
                        std::size_t recordCount,
                        const std::function<Record(std::size_t)>& record);
// Builds the index and writes it to `path` (created or replaced).
void writePrimaryIndex(const std::string& path, const TableSpec& spec);

// The stored image of one value (fieldWidth(field) bytes).
Bytes encodeValue(const FieldSpec& field, const Value& value);

// Sorts spec.records by their key fields, comparing the stored images byte by byte. That is key order
// for numeric, date and time keys; for Alpha keys it is byte order, which matches the table's sort
// order only for plain ASCII of one letter case.
void sortRecordsByKey(TableSpec& spec);

// Day number of a date (0001-01-01 = 1, proleptic Gregorian), as Date fields store it.
std::int32_t dayNumber(int year, int month, int day);

// Header offsets, for tests that patch or inspect built tables.
namespace header {
inline constexpr std::size_t RecordSize = 0x00;          // u16
inline constexpr std::size_t HeaderSize = 0x02;          // u16
inline constexpr std::size_t FileType = 0x04;            // u8
inline constexpr std::size_t BlockSizeCode = 0x05;       // u8
inline constexpr std::size_t NumRecords = 0x06;          // u32
inline constexpr std::size_t BlocksInUse = 0x0A;         // u16
inline constexpr std::size_t FileBlocks = 0x0C;          // u16
inline constexpr std::size_t FirstBlock = 0x0E;          // u16
inline constexpr std::size_t LastBlock = 0x10;           // u16
inline constexpr std::size_t NumFields = 0x21;           // u16
inline constexpr std::size_t NumKeyFields = 0x23;        // u16
inline constexpr std::size_t Encryption1 = 0x25;         // u32
inline constexpr std::size_t SortOrderId = 0x29;         // u8
inline constexpr std::size_t FileVersion = 0x39;         // u8
inline constexpr std::size_t MaxBlocks = 0x3A;           // u16
inline constexpr std::size_t AutoIncCounter = 0x49;      // i32
inline constexpr std::size_t FirstFreeBlock = 0x4D;      // u16
inline constexpr std::size_t RealHeaderSize = 0x51;      // u16
inline constexpr std::size_t FileVerId2 = 0x58;          // u16, level 4 and later
inline constexpr std::size_t FileVerId3 = 0x5A;          // u16
inline constexpr std::size_t Encryption2 = 0x5C;         // u32
inline constexpr std::size_t HiFieldId = 0x64;           // u16
inline constexpr std::size_t FieldNumbersOffset = 0x66;  // u16, relative to 0x58
inline constexpr std::size_t CodePage = 0x6A;            // u16
inline constexpr std::size_t SortNameOffset = 0x6E;      // u16, relative to 0x58
}  // namespace header

// Offset of the field descriptors: 0x78 for level 4 and later (version >= 5), else 0x58.
std::size_t fieldArrayOffset(std::uint8_t version);

// Patching helpers for malformed-input tests. Each writes little-endian at `offset` and throws
// std::out_of_range when the bytes do not fit.
void putU8(Bytes& bytes, std::size_t offset, std::uint8_t value);
void putU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
void putI16(Bytes& bytes, std::size_t offset, std::int16_t value);
void putI32(Bytes& bytes, std::size_t offset, std::int32_t value);
std::uint16_t getU16(const Bytes& bytes, std::size_t offset);
std::uint32_t getU32(const Bytes& bytes, std::size_t offset);
std::int32_t getI32(const Bytes& bytes, std::size_t offset);

// Sets the counter at 0x49 of a built table.
void setCounter(Bytes& table, std::int32_t counter);
// Offset of data block `block` (1-based) of a built table, from its header's size fields.
std::size_t blockOffset(const Bytes& table, std::uint16_t block);
// Block header fields of block `block`: next (u16 at +0), prev (u16 at +2), addDataSize (i16 at +4).
void setBlockHeader(Bytes& table,
                    std::uint16_t block,
                    std::uint16_t next,
                    std::uint16_t prev,
                    std::int16_t addDataSize);

}  // namespace tavrel_test
