// Files with chosen bytes around a table's counter, for checking exactly which bytes a test changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"

namespace win_test {

using tavrel_test::Bytes;
using tavrel_test::readFile;
using tavrel_test::writeFile;

// `size` bytes that differ from their neighbours (so a shifted or stray write shows), with the four
// bytes at 73..76 set to `counter` little-endian when the file is long enough.
Bytes patternedHeader(std::size_t size, std::int32_t counter);

// The little-endian 32-bit value at 73..76 of `bytes`.
std::int32_t counterIn(const Bytes& bytes);
// `bytes` with 73..76 set to `counter`.
Bytes withCounter(Bytes bytes, std::int32_t counter);

}  // namespace win_test
