/*
 * Changes an existing table file in place, each record, link and header field being an unbuffered
 * write of its own, so that a reader can meet the states in between. insert() advances the
 * in-memory layout and then writes in the chosen order. Offsets come from that layout and nothing
 * is read back, so it must match the file at the start and no one else may append meanwhile.
 * writeInsertableTable() produces such a file with its layout, and WriterThread repeats insert()
 * at a steady pace, publishing progress through atomics.
 */
#include "table_writer.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "table_builder.h"

namespace tavrel_test {

namespace {

constexpr std::size_t kBlockHeaderSize = 6;

}  // namespace

TableWriter::TableWriter(const std::string& path, const WriterLayout& layout, WriteOrder order)
    : layout_(layout), order_(order) {
    // "r+b" opens for reading and writing without truncating; the C library shares the file with
    // other openers on every system the tests run on.
    file_ = std::fopen(path.c_str(), "r+b");
    // Throwing from the constructor skips the destructor, so fclose() never gets this null
    // pointer.
    if (file_ == nullptr) {
        throw std::runtime_error("cannot open " + path + " for writing");
    }
    // Every write goes to the file at once, in the order made.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

TableWriter::~TableWriter() {
    std::fclose(file_);
}

void TableWriter::put(std::size_t offset, const void* bytes, std::size_t size) {
    // With an element size of 1, fwrite() returns bytes, so a partial write counts as a failure
    // too.
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, size, file_) != size) {
        throw std::runtime_error("the table writer's write failed");
    }
}

void TableWriter::putU16(std::size_t offset, std::uint16_t value) {
    // Shifting makes the file little-endian whatever the host: 0x0102 is written as 02 01.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    put(offset, bytes, sizeof bytes);
}

void TableWriter::putI16(std::size_t offset, std::int16_t value) {
    putU16(offset, static_cast<std::uint16_t>(value));
}

void TableWriter::putU32(std::size_t offset, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    put(offset, bytes, sizeof bytes);
}

std::size_t TableWriter::blockOffset(std::uint16_t block) const {
    // Blocks count from 1: with a 2048-byte header and 4096-byte blocks, block 3 starts at 2048 +
    // 2 * 4096 = 10240.
    return layout_.headerSize + (block - 1u) * layout_.blockSize;
}

void TableWriter::writeRecordAndBlock() {
    // The record: the auto-increment value as records store integers (big-endian, top bit flipped),
    // the other fields blank.
    std::vector<std::uint8_t> record(layout_.recordSize, 0);
    // Flipping the top bit makes byte order follow signed order: 5 becomes 80 00 00 05, and -1
    // becomes 7F FF FF FF.
    const auto image = static_cast<std::uint32_t>(layout_.counter) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) {
        record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(image >> (24 - 8 * i));
    }
    const std::size_t capacity = (layout_.blockSize - kBlockHeaderSize) / layout_.recordSize;
    if (layout_.recordsInLastBlock < capacity) {
        const std::size_t at =
            blockOffset(layout_.blocks) + kBlockHeaderSize + layout_.recordsInLastBlock * layout_.recordSize;
        // The record goes in before the block header covers it, so a reader in between sees the
        // old last record and not an unwritten slot.
        put(at, record.data(), record.size());
        ++layout_.recordsInLastBlock;
        // The block header holds the last record's offset from the first: three records of 20
        // bytes give 40.
        putI16(blockOffset(layout_.blocks) + 4,
               static_cast<std::int16_t>((layout_.recordsInLastBlock - 1) * layout_.recordSize));
        return;
    }
    // A new block at the end of the file: its bytes first (the file grows), then the link from the
    // block before it, then the header's block counts.
    const auto block = static_cast<std::uint16_t>(layout_.blocks + 1);
    // Zeros already say the rest of the block header: no next block, and a last-record offset of
    // 0, which means one record.
    std::vector<std::uint8_t> bytes(layout_.blockSize, 0);
    bytes[2] = static_cast<std::uint8_t>(layout_.blocks);
    bytes[3] = static_cast<std::uint8_t>(layout_.blocks >> 8);
    std::copy(record.begin(), record.end(), bytes.begin() + kBlockHeaderSize);
    put(blockOffset(block), bytes.data(), bytes.size());
    // layout_.blocks must still name the old last block here; it moves on only after the link is
    // written.
    putU16(blockOffset(layout_.blocks), block);
    layout_.blocks = block;
    layout_.recordsInLastBlock = 1;
    putU16(header::FileBlocks, block);
    putU16(header::BlocksInUse, block);
    putU16(header::LastBlock, block);
}

void TableWriter::writeCounter() {
    putU32(header::AutoIncCounter, static_cast<std::uint32_t>(layout_.counter));
}

void TableWriter::writeRecordCount() {
    putU32(header::NumRecords, layout_.records);
}

void TableWriter::insert() {
    // Both totals advance before the first write, so either order puts the same values in the file
    // and only their timing differs.
    ++layout_.counter;
    ++layout_.records;
    if (order_ == WriteOrder::CounterFirst) {
        writeCounter();
        writeRecordAndBlock();
        writeRecordCount();
    } else {
        writeRecordAndBlock();
        writeRecordCount();
        writeCounter();
    }
}

WriterLayout writeInsertableTable(const std::string& path, std::uint8_t nameWidth, std::int32_t records) {
    TableSpec spec;
    spec.blockSizeCode = 4;
    spec.fields = {autoIncField("Id"), alphaField("Name", nameWidth)};
    for (std::int32_t value = 1; value <= records; ++value) {
        spec.records.push_back({Value(value), Value("x")});
    }
    spec.counter = records;
    writeTable(path, spec);
    WriterLayout layout;
    layout.headerSize = 2048;
    layout.blockSize = 4096;
    layout.recordSize = recordSize(spec);
    const std::size_t capacity = blockCapacity(spec);
    const auto count = static_cast<std::size_t>(records);
    // Rounds up: with room for 40 per block, 100 records take 3 blocks, and the last holds 100 - 2
    // * 40 = 20. The subtraction needs at least one record.
    layout.blocks = static_cast<std::uint16_t>((count + capacity - 1) / capacity);
    layout.recordsInLastBlock = count - (layout.blocks - 1u) * capacity;
    layout.records = static_cast<std::uint32_t>(records);
    layout.counter = records;
    return layout;
}

WriterThread::WriterThread(const std::string& path,
                           const WriterLayout& layout,
                           WriteOrder order,
                           int insertsPerSecond)
    : counter_(layout.counter), thread_([this, path, layout, order, insertsPerSecond] {
          try {
              TableWriter writer(path, layout, order);
              // The rate must be positive; 500 inserts a second give 2000 microseconds.
              const auto interval = std::chrono::microseconds(1'000'000 / insertsPerSecond);
              auto next = std::chrono::steady_clock::now();
              while (!stop_) {
                  writer.insert();
                  counter_ = writer.counter();
                  // Counting from the previous deadline rather than from now lets a late insert
                  // shorten the next waits, which keeps the average rate.
                  next += interval;
                  std::this_thread::sleep_until(next);
              }
          } catch (const std::exception&) {
              // An exception leaving a thread function would end the whole program, so it becomes
              // a flag that waitFor() and failed() report.
              failed_ = true;
          }
      }) {}

WriterThread::~WriterThread() {
    stop();
}

bool WriterThread::waitFor(std::int32_t value) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond and leaves early on a failure, which gives false even when the value
    // had been reached.
    while (counter_ < value && !failed_) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !failed_;
}

std::int32_t WriterThread::stop() {
    stop_ = true;
    // Joining once makes repeated calls harmless, such as the destructor after an explicit stop().
    // The counter is read after the join, so no insert can follow; it counts completed inserts
    // only.
    if (thread_.joinable()) {
        thread_.join();
    }
    return counter_;
}

}  // namespace tavrel_test
