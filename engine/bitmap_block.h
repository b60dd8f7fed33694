// One block of memory for the duplicate search's bitmaps and lists, aligned to 2 MiB so that the
// system can back it with large pages where it allows (fewer faults on fresh memory, fewer address
// translation misses for values in random order).
#pragma once

#include <cstddef>

namespace paradox {

class BitmapBlock {
  public:
    static constexpr std::size_t kAlign = std::size_t{2} << 20;

    BitmapBlock() = default;
    // `bytes` of memory, not zeroed.
    explicit BitmapBlock(std::size_t bytes);
    ~BitmapBlock();
    BitmapBlock(BitmapBlock&& other) noexcept;
    BitmapBlock& operator=(BitmapBlock&& other) noexcept;
    BitmapBlock(const BitmapBlock&) = delete;
    BitmapBlock& operator=(const BitmapBlock&) = delete;

    std::byte* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

  private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace paradox
