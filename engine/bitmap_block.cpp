// The aligned block and, on Linux, the hint that asks for transparent large pages; elsewhere the
// block is plain aligned memory.
#include "engine/bitmap_block.h"

#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace paradox {

BitmapBlock::BitmapBlock(std::size_t bytes)
    : data_(static_cast<std::byte*>(::operator new (bytes, std::align_val_t{kAlign}))), size_(bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a hint: where the system refuses, the block keeps its small pages.
    (void)::madvise(data_, size_, MADV_HUGEPAGE);
#endif
}

BitmapBlock::~BitmapBlock() {
    if (data_ != nullptr) {
        ::operator delete (data_, std::align_val_t{kAlign});
    }
}

BitmapBlock::BitmapBlock(BitmapBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

BitmapBlock& BitmapBlock::operator=(BitmapBlock&& other) noexcept {
    if (this != &other) {
        BitmapBlock gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

}  // namespace paradox
