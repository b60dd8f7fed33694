// Where the engine's bytes come from: a file (file.h) or bytes already in memory (tests, the fuzzer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace paradox {

// What a source looked like at one moment, to tell whether another program wrote it between two looks:
// its size and the time of its last write, and how long before the look that write was.
struct SourceStamp {
    // A source that nothing writes (bytes in memory) has been quiet for ever.
    static constexpr std::int64_t kQuietForEver = INT64_MAX;

    std::uint64_t size = 0;
    // The system's time of the last write in nanoseconds since its epoch; 0 where there is none.
    std::int64_t modified = 0;
    // Nanoseconds from that write to the look, by the system's clock (0 when the write's time lies
    // ahead of the clock: a file server whose clock runs ahead proves nothing about quiet).
    std::int64_t quietNs = 0;

    // Equal when nothing was written in between: the same size and the same time of last write.
    bool sameFile(const SourceStamp& other) const noexcept {
        return size == other.size && modified == other.modified;
    }
};

// Random access to the bytes of one table. The size is taken once, when the source is created; every
// read the engine makes lies inside it (the engine checks each offset against size() before reading).
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // The name used in error messages: the path as given to open.
    virtual const std::string& name() const noexcept = 0;
    virtual std::uint64_t size() const noexcept = 0;
    // Fills all of `out` with the bytes starting at `offset`. Throws Error(ReadFailed) when they cannot
    // be read, including when fewer bytes than asked come back (the file shrank since it was opened).
    virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
    // As readAt, but always from the file itself, never from bytes kept from an earlier read: for
    // looking again at bytes that another program may have written since.
    virtual void readFresh(std::uint64_t offset, std::span<std::uint8_t> out) const { readAt(offset, out); }

    // The stamp taken when the source was created (its size is size()), and one taken now. Throws
    // Error(ReadFailed) when the system cannot say.
    virtual SourceStamp openedStamp() const { return {size(), 0, SourceStamp::kQuietForEver}; }
    virtual SourceStamp currentStamp() const { return openedStamp(); }
};

// A table held in memory.
class MemoryByteSource final : public ByteSource {
  public:
    MemoryByteSource(std::vector<std::uint8_t> bytes, std::string name);

    const std::string& name() const noexcept override { return name_; }
    std::uint64_t size() const noexcept override { return bytes_.size(); }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

  private:
    std::vector<std::uint8_t> bytes_;
    std::string name_;
};

}  // namespace paradox
