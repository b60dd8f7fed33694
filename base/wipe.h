// Overwriting secrets (passwords, buffers derived from them) before their memory is given back.
#pragma once

#include <cstddef>
#include <string>

namespace paradox {

// Sets `size` bytes at `data` to zero in a way the compiler may not drop as a dead store.
void wipeBytes(void* data, std::size_t size) noexcept;

// Zeroes every byte the string's buffer holds (its whole capacity), then empties it.
void wipe(std::string& text) noexcept;

}  // namespace paradox
