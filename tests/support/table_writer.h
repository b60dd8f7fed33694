// An application inserting into an unkeyed table, write by write, for tests and benchmarks of reading
// a table while it is written. Each insert appends one record with the next auto-increment value: it
// writes the record, its block's header, the table header's record count and the counter as separate
// writes in the order asked for, and when the last block is full it adds a block at the end of the
// file (the file grows) and links it into the chain. Between its writes a reader may see every state
// a real writer passes through.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace tavrel_test {

enum class WriteOrder {
    CounterFirst,  // the counter is raised, then the record and its block, then the record count
    RecordFirst,   // the record and its block, then the record count, then the counter
};

// The table's layout, as the writer needs it: an unkeyed table whose first field is the
// auto-increment field, every block of the chain in file order.
struct WriterLayout {
    std::size_t headerSize = 2048;
    std::size_t blockSize = 2048;
    std::size_t recordSize = 0;
    std::uint16_t blocks = 0;            // blocks in the file, all in the chain, in file order
    std::size_t recordsInLastBlock = 0;  // at least 1
    std::uint32_t records = 0;           // in the whole table
    std::int32_t counter = 0;            // the highest value stored, and the header's counter
};

class TableWriter {
  public:
    // Opens the table at `path` for writing, shared with readers. Throws std::runtime_error when it
    // cannot.
    TableWriter(const std::string& path, const WriterLayout& layout, WriteOrder order);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Appends one record with the next value.
    void insert();
    std::int32_t counter() const noexcept { return layout_.counter; }
    std::uint16_t blocks() const noexcept { return layout_.blocks; }

  private:
    void put(std::size_t offset, const void* bytes, std::size_t size);
    void putU16(std::size_t offset, std::uint16_t value);
    void putI16(std::size_t offset, std::int16_t value);
    void putU32(std::size_t offset, std::uint32_t value);
    std::size_t blockOffset(std::uint16_t block) const;
    void writeRecordAndBlock();
    void writeCounter();
    void writeRecordCount();

    std::FILE* file_ = nullptr;
    WriterLayout layout_;
    WriteOrder order_;
};

// Writes an unkeyed table of `records` records (values 1 .. records, counter `records`) with 4 KiB
// blocks, the auto-increment field first and an Alpha field of `nameWidth` bytes (wide records fill
// blocks fast, so that inserts add blocks often), and returns its layout for a TableWriter.
WriterLayout writeInsertableTable(const std::string& path, std::uint8_t nameWidth, std::int32_t records);

// A TableWriter on a thread of its own, inserting `insertsPerSecond` records a second until stopped.
class WriterThread {
  public:
    WriterThread(const std::string& path, const WriterLayout& layout, WriteOrder order, int insertsPerSecond);
    ~WriterThread();
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // Waits until the writer's counter has reached `value`; false when the writer failed or took
    // more than 10 seconds.
    bool waitFor(std::int32_t value) const;
    // Stops the writer and returns its counter: the highest value in the table.
    std::int32_t stop();
    // Whether a write failed (the thread then stopped).
    bool failed() const noexcept { return failed_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::int32_t> counter_{0};
    std::thread thread_;
};

}  // namespace tavrel_test
