// Opening a table, its cursor and the block-by-block scans.
#include "engine/table.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/block_chain.h"
#include "engine/byte_order.h"
#include "engine/byte_source.h"
#include "engine/crypt.h"
#include "engine/file.h"
#include "engine/header.h"
#include "engine/layout.h"
#include "engine/recent_read.h"

namespace paradox {

struct Table::Impl {
    std::unique_ptr<ByteSource> source;
    TableInfo info;
    std::vector<Field> fields;
    BlockGeometry geometry;
    TableState opened;

    const std::string& path() const noexcept { return source->name(); }

    const Field& field(std::size_t index) const {
        if (index >= fields.size()) {
            throw std::out_of_range("field index " + std::to_string(index) + " past the last field");
        }
        return fields[index];
    }

    const Field& integerField(std::size_t index) const {
        const Field& found = field(index);
        if (!isIntegerType(found.type)) {
            throw Error(Errc::NotAnIntegerField, path(),
                        "field \"" + found.name + "\" does not hold integer values");
        }
        return found;
    }

    // Walks the chain and hands each block's records (recordCount * recordSize bytes, possibly none)
    // to `visit`. Every scan over all records goes through here, one block in memory at a time.
    template <typename Visitor>
    void forEachBlock(Visitor&& visit) const {
        ChainWalker walker(*source, geometry);
        walker.restart();
        while (walker.step(true)) {
            visit(walker.records());
        }
    }
};

namespace {

// Throws unless one of `passwords` has the checksum `stored`.
void checkPassword(std::uint32_t stored, std::span<const SecretString> passwords, const std::string& path) {
    if (passwords.empty()) {
        throw Error(Errc::PasswordRequired, path, "the table is password-protected");
    }
    for (const SecretString& password : passwords) {
        if (crypt::passwordChecksum(password.view()) == stored) {
            return;
        }
    }
    throw Error(Errc::WrongPassword, path,
                passwords.size() == 1
                    ? "the table is password-protected and the password given does not open it"
                    : "the table is password-protected and none of the " + std::to_string(passwords.size()) +
                          " passwords given opens it");
}

std::optional<std::int32_t> fieldInteger(std::span<const std::uint8_t> record, const Field& field) {
    return recordInteger(record.subspan(field.offset, field.width));
}

}  // namespace

// ---- Table

Table Table::open(const std::string& path, std::span<const SecretString> passwords) {
    return open(std::make_unique<RecentReadSource>(std::make_unique<File>(path)), passwords);
}

Table Table::open(std::unique_ptr<ByteSource> source, std::span<const SecretString> passwords) {
    if (!source) {
        throw std::invalid_argument("Table::open needs a byte source");
    }
    auto impl = std::make_unique<Impl>();
    impl->opened.stamp = source->openedStamp();
    Header header = readHeader(*source);
    static_assert(TableState::kHeaderBytes == std::tuple_size_v<decltype(header.fixed)>);
    impl->opened.header = header.fixed;
    impl->info = header.info;
    impl->fields = std::move(header.fields);
    impl->source = std::move(source);
    const TableInfo& info = impl->info;

    BlockGeometry& geometry = impl->geometry;
    if (info.encryption != 0) {
        // The scrambling key is part of the stored checksum, so the blocks could be read without the
        // password; the password is how the table's owner decides who may read it, so the engine
        // reads nothing of a protected table's records without one that matches.
        checkPassword(info.encryption, passwords, impl->path());
        geometry.encryption = info.encryption;
    }
    geometry.headerSize = info.headerSize;
    geometry.blockSize = info.blockSize;
    geometry.recordSize = info.recordSize;
    geometry.firstBlock = info.firstBlock;
    // The block count comes from the file's size, not from the header's fileBlocks (0x0C) or
    // blocksInUse (0x0A): those are what the last writer believed, and readers have met chains longer
    // than fileBlocks. The chain is what holds the records; numRecords (0x06) is only reported, and the
    // header's lastBlock (0x10) is not used either: the cursor finds the last block by walking the
    // chain, which also checks every link on the way.
    geometry.blocksInFile = paradox::blocksInFile(impl->source->size(), info.headerSize, info.blockSize);
    if (geometry.firstBlock > geometry.blocksInFile) {
        throw Error(Errc::BadBlockNumber, impl->path(),
                    "the first block is " + std::to_string(geometry.firstBlock) +
                        ", but the file holds only " + std::to_string(geometry.blocksInFile) + " blocks");
    }
    return Table(std::move(impl));
}

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

const std::string& Table::path() const noexcept {
    return impl_->path();
}

const TableInfo& Table::info() const noexcept {
    return impl_->info;
}

const std::vector<Field>& Table::fields() const noexcept {
    return impl_->fields;
}

bool Table::keyed() const noexcept {
    return impl_->info.fileType == layout::kKeyedTable;
}

bool Table::encrypted() const noexcept {
    return impl_->info.encryption != 0;
}

const TableState& Table::openedState() const noexcept {
    return impl_->opened;
}

TableState Table::currentState() const {
    TableState state;
    // The header first: a write that lands between the two looks changes the stamp, so the state
    // differs from one taken before the write either way.
    impl_->source->readFresh(0, state.header);
    state.stamp = impl_->source->currentStamp();
    return state;
}

std::uint32_t Table::blocksInFile() const noexcept {
    return impl_->geometry.blocksInFile;
}

std::int32_t TableState::counter() const noexcept {
    return i32le(header, layout::kAutoIncCounter.offset);
}

std::optional<std::size_t> Table::firstAutoIncField() const noexcept {
    for (std::size_t i = 0; i < impl_->fields.size(); ++i) {
        if (impl_->fields[i].type == FieldType::AutoInc) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> Table::maxInteger(std::size_t field) const {
    return integerFromImage(scanImages(field), impl_->integerField(field).width);
}

std::uint32_t Table::scanImages(std::size_t field, const ImageVisitor& visit) const {
    // Always the whole chain, also where the field leads the key: taking the last record's value would
    // trust that the records are in key order and that the header names the chain's last block, and a
    // damaged table that breaks either would get too low a value, its counter still colliding.
    const Field& target = impl_->integerField(field);
    const std::size_t recordSize = impl_->info.recordSize;
    // The stored images, read as big-endian numbers, sort like the values, with the blank (all zero
    // bytes) lowest: the largest image is the highest value's, decoded once by the caller.
    std::uint32_t highest = 0;
    // A block's non-blank images for `visit`, kept in one tight loop: each image is written, and the
    // place moves on only past a non-blank one.
    std::vector<std::uint32_t> images;
    const auto scan = [&]<std::size_t width>(std::span<const std::uint8_t> records) {
        const std::size_t count = records.size() / recordSize;
        const auto imageAt = [&](std::size_t record) {
            return integerImage(records.subspan(record * recordSize + target.offset).template first<width>());
        };
        if (!visit) {
            for (std::size_t record = 0; record < count; ++record) {
                highest = std::max(highest, imageAt(record));
            }
            return;
        }
        if (images.size() < count) {
            images.resize(count);
        }
        std::size_t kept = 0;
        for (std::size_t record = 0; record < count; ++record) {
            const std::uint32_t image = imageAt(record);
            highest = std::max(highest, image);
            images[kept] = image;
            kept += image != 0 ? 1 : 0;
        }
        visit(std::span<const std::uint32_t>(images.data(), kept), count);
    };
    impl_->forEachBlock([&](std::span<const std::uint8_t> records) {
        if (target.width == 4) {
            scan.template operator()<4>(records);
        } else {
            scan.template operator()<2>(records);
        }
    });
    return highest;
}

void Table::forEachBlock(const std::function<void(std::span<const std::uint8_t>)>& visit) const {
    impl_->forEachBlock(visit);
}

std::uint64_t Table::countRecords() const {
    return countChain().records;
}

Table::ChainCount Table::countChain() const {
    ChainWalker walker(*impl_->source, impl_->geometry);
    walker.restart();
    ChainCount count;
    while (walker.step(false)) {
        count.records += walker.recordCount();
        ++count.blocks;
    }
    return count;
}

// ---- Cursor

struct Cursor::State {
    explicit State(const Table::Impl& owner) : table(owner), walker(*owner.source, owner.geometry) {}

    const Table::Impl& table;
    ChainWalker walker;
    std::uint16_t index = 0;
    bool onRecord = false;

    // Steps on to the next block with records, or to the end of the chain.
    bool enterNextBlock() {
        onRecord = false;  // also when the step throws
        while (walker.step(true)) {
            if (walker.recordCount() > 0) {
                index = 0;
                return onRecord = true;
            }
        }
        return onRecord = false;
    }

    std::span<const std::uint8_t> record() const {
        if (!onRecord) {
            throw std::logic_error("the cursor has no current record");
        }
        const std::size_t size = table.info.recordSize;
        return walker.records().subspan(index * size, size);
    }
};

Cursor Table::cursor() const {
    return Cursor(std::make_unique<Cursor::State>(*impl_));
}

Cursor::Cursor(std::unique_ptr<State> state) : state_(std::move(state)) {}
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;

bool Cursor::first() {
    state_->walker.restart();
    return state_->enterNextBlock();
}

bool Cursor::next() {
    State& state = *state_;
    if (!state.onRecord) {
        return false;
    }
    if (state.index + 1u < state.walker.recordCount()) {
        ++state.index;
        return true;
    }
    return state.enterNextBlock();
}

bool Cursor::last() {
    // Walk the whole chain over block headers only, remembering the last block that has records (the
    // chain may end in empty blocks), then read that one block's records.
    State& state = *state_;
    state.walker.restart();
    state.onRecord = false;
    std::uint16_t lastBlock = 0;
    std::uint16_t lastCount = 0;
    while (state.walker.step(false)) {
        if (state.walker.recordCount() > 0) {
            lastBlock = state.walker.block();
            lastCount = state.walker.recordCount();
        }
    }
    if (lastBlock == 0) {
        return false;
    }
    // The walk is at its end, so a next() from here finds no further record, as it should.
    state.walker.load(lastBlock, lastCount);
    state.index = static_cast<std::uint16_t>(lastCount - 1);
    return state.onRecord = true;
}

bool Cursor::onRecord() const noexcept {
    return state_->onRecord;
}

std::optional<std::int32_t> Cursor::integer(std::size_t field) const {
    const Field& target = state_->table.integerField(field);
    return fieldInteger(state_->record(), target);
}

std::span<const std::uint8_t> Cursor::raw(std::size_t field) const {
    const Field& target = state_->table.field(field);
    return state_->record().subspan(target.offset, target.width);
}

}  // namespace paradox
