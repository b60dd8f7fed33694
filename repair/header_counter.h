// The auto-increment counter in a Paradox table's header: a signed 32-bit little-endian integer at
// bytes 73..76 of the .db file. Nothing else of the file is read or written here.
#pragma once

#include <cstdint>
#include <string>

namespace repair {

// Reads the counter. Raises vcl::EFOpenError when the file cannot be opened for reading (sharing read
// and write with others), vcl::EReadError ("Stream read error") when it has fewer than 77 bytes.
std::int32_t ReadAutoIncCounter(const std::string& path);

// Raises the counter to `value` under an exclusive open. Returns true when the 4 bytes were written or
// when, re-read under that open, the counter already was `value` or more (nothing is then written);
// false when the seek or the write fell short. Raises vcl::EFOpenError when the exclusive open fails.
bool WriteAutoIncCounter(const std::string& path, std::int32_t value);

}  // namespace repair
