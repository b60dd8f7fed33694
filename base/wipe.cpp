#include "base/wipe.h"

namespace paradox {

void wipeBytes(void* data, std::size_t size) noexcept {
    // Writes through a volatile pointer are observable behaviour, so they survive optimisation even
    // when the memory is freed right after.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

void wipe(std::string& text) noexcept {
    // Growing to the capacity never reallocates, and makes the bytes past the old size (left over from
    // a longer earlier value) part of the string, so they are wiped too.
    text.resize(text.capacity());
    wipeBytes(text.data(), text.size());
    text.clear();
}

}  // namespace paradox
