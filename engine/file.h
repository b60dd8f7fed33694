// A table file opened for reading. The platform halves are file_posix.cpp and file_win.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/file_handle.h"
#include "engine/byte_source.h"

namespace paradox {

// Opens the file for reading only, lets other programs read and write it meanwhile (Paradox
// applications keep their tables open), creates nothing, and closes it when destroyed.
// Offsets and the size are 64-bit.
class File final : public ByteSource {
  public:
    // Throws Error(OpenFailed) when the file cannot be opened or its size cannot be taken.
    explicit File(const std::string& path);
    ~File() override = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::string& name() const noexcept override { return path_; }
    // The size when the file was opened.
    std::uint64_t size() const noexcept override { return size_; }
    // Positional read: leaves no file position behind that anything relies on.
    void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    // The size and time of last write when the file was opened, and now.
    SourceStamp openedStamp() const override { return opened_; }
    SourceStamp currentStamp() const override;

  private:
    std::string path_;
    std::uint64_t size_ = 0;
    SourceStamp opened_;
    // The platform's handle, owned: closed when the file goes, also when the constructor fails.
    FileHandle handle_;
    // Windows reads from the handle's file position (file_win.cpp) and keeps it here, so that a read
    // that follows the last one needs no move (kUnknownPosition after a failure). POSIX reads with
    // pread and leaves it unused.
    static constexpr std::uint64_t kUnknownPosition = ~std::uint64_t{0};
    [[maybe_unused]] mutable std::uint64_t position_ = 0;
};

}  // namespace paradox
