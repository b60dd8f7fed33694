// A Paradox table (.db), opened for reading: its header, its fields and its records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/secret_string.h"
#include "engine/byte_source.h"
#include "engine/error.h"
#include "engine/field_type.h"

namespace paradox {

struct Field {
    std::string name;  // as stored, in the table's code page
    FieldType type;
    std::uint8_t sizeByte;  // the descriptor's size byte (for BCD: the number of decimals)
    std::uint16_t width;    // bytes the field takes in a record
    std::uint16_t offset;   // from the start of the record
};

// The header facts a caller may want; everything here was checked when the table was opened.
struct TableInfo {
    std::uint8_t fileType = 0;  // 0 keyed, 2 unkeyed
    std::uint8_t version = 0;   // byte 0x39: 3, 4 (3.x), 5..9 (4.x), 10, 11 (5.x), 12 (7)
    std::uint16_t headerSize = 0;
    std::uint32_t blockSize = 0;  // bytes
    std::uint16_t recordSize = 0;
    std::uint32_t headerRecordCount = 0;  // as the header says; a hint, the blocks are the truth
    std::uint16_t keyFieldCount = 0;
    std::uint16_t fileBlocks = 0;
    std::uint16_t firstBlock = 0;
    std::uint16_t lastBlock = 0;
    std::int32_t autoIncCounter = 0;  // bytes 73..76; meaningful only with an AutoInc field
    std::uint32_t encryption = 0;     // 0 = not password-protected, else the password checksum
    std::uint16_t codePage = 0;       // 0 where the table does not say (3.x tables)
};

class ByteSource;
class Table;

// A table file at one moment, as far as a writer's insert changes it: the fixed header (record count,
// block counts, last block, counter) and the file's size and time of last write. Two equal states
// taken before and after a read mean that no write touched the file in between.
struct TableState {
    static constexpr std::size_t kHeaderBytes = 0x58;  // the fixed header, every version

    SourceStamp stamp;
    std::array<std::uint8_t, kHeaderBytes> header{};

    // The auto-increment counter in this state's header (meaningful with an AutoInc field only).
    std::int32_t counter() const noexcept;
    bool operator==(const TableState& other) const noexcept {
        return stamp.sameFile(other.stamp) && header == other.header;
    }
};

// Walks the records in the table's order: along the block chain from the first block, each block's
// records in stored order. Holds one block in memory. Valid while its table is open.
class Cursor {
  public:
    // Each returns true when it lands on a record. next() moves on from the current record and returns
    // false (leaving no current record) after the last one, or when there is no current record.
    // Each may throw Error when the chain or a block turns out to be damaged.
    bool first();
    bool next();
    bool last();
    bool onRecord() const noexcept;

    // The value of an integer field in the current record; nullopt when the value is blank.
    // Throws Error(NotAnIntegerField) for other types. Both need a current record (else they throw
    // std::logic_error) and a field index below fields().size() (else std::out_of_range).
    std::optional<std::int32_t> integer(std::size_t field) const;
    // The field's raw bytes in the current record, valid until the cursor moves.
    std::span<const std::uint8_t> raw(std::size_t field) const;

    ~Cursor();
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;

  private:
    friend class Table;
    struct State;
    explicit Cursor(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class Table {
  public:
    // Opens and checks the table file at `path`: for reading only, sharing read and write with other
    // programs, creating nothing. Throws Error on any problem. A keyed table needs no .PX file.
    //
    // A password-protected table opens only with a password whose checksum is the one its header
    // stores: `passwords` are tried in turn (bytes in the table's code page, case-sensitive). Without
    // any, open throws Error(PasswordRequired); when none matches, Error(WrongPassword). Unprotected
    // tables ignore the passwords. The blocks of a protected table are unscrambled as they are read.
    // The passwords are only read here, never copied or kept.
    static Table open(const std::string& path, std::span<const SecretString> passwords = {});
    // The same, for a table whose bytes come from elsewhere (tests, the fuzzer: see byte_source.h).
    static Table open(std::unique_ptr<ByteSource> source, std::span<const SecretString> passwords = {});

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();  // closes the file

    const std::string& path() const noexcept;
    const TableInfo& info() const noexcept;
    const std::vector<Field>& fields() const noexcept;
    bool keyed() const noexcept;
    // Password-protected (then opened with a matching password).
    bool encrypted() const noexcept;

    // The state when the table was opened (the stamp taken before the header was read), and now: the
    // header read again from the file and a fresh stamp. Throws Error when the header cannot be read.
    const TableState& openedState() const noexcept;
    TableState currentState() const;

    // The blocks the file holds by its size (the last may be cut short), at most 65535; the header's
    // own count (info().fileBlocks) is only what the last writer believed.
    std::uint32_t blocksInFile() const noexcept;

    // Index of the first field of type AutoInc, if any.
    std::optional<std::size_t> firstAutoIncField() const noexcept;

    // The highest non-blank value of an integer field over all records, nullopt when no record has a
    // value there. Walks the whole chain, block by block, every record, nothing built per record.
    std::optional<std::int32_t> maxInteger(std::size_t field) const;

    // The walk behind maxInteger, which the health check (table_health.h) shares: every record's image
    // of the integer field `field` (see byte_order.h) along the chain. Returns the largest image, the
    // highest value's (0 when every value is blank). With `visit`, hands it each block's non-blank
    // images in stored order and the block's record count (blanks included), valid during the call.
    using ImageVisitor = std::function<void(std::span<const std::uint32_t> images, std::size_t records)>;
    std::uint32_t scanImages(std::size_t field, const ImageVisitor& visit = {}) const;

    // Hands each block's records along the chain to `visit`, in chain order: the block's record count
    // times the record size in bytes (possibly none), valid during the call. One block in memory at a
    // time. Throws Error where the chain or a block is damaged, after visiting the blocks before it.
    // scanImages is a scan of this walk.
    void forEachBlock(const std::function<void(std::span<const std::uint8_t>)>& visit) const;

    // The number of records, counted along the block chain (reads block headers only). The header's
    // own count (info().headerRecordCount) is only what the last writer believed.
    std::uint64_t countRecords() const;
    // The records and the blocks along the chain, from the same walk over block headers.
    struct ChainCount {
        std::uint64_t records = 0;
        std::uint32_t blocks = 0;
    };
    ChainCount countChain() const;

    Cursor cursor() const;

  private:
    friend class Cursor;
    struct Impl;
    explicit Table(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace paradox
