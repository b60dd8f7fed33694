// Where the engine's bytes come from: a file (file.h) or bytes already in memory (tests, the fuzzer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace paradox {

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
