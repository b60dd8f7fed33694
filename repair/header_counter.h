// The auto-increment counter in a Paradox table's header: a signed 32-bit little-endian integer at
// bytes 73..76 of the .db file. Nothing else of the file is read or written here.
#pragma once

#include <cstdint>
#include <string>

namespace repair {

// Reads the counter. Raises vcl::EFOpenError when the file cannot be opened for reading (sharing read
// and write with others), vcl::EReadError ("Stream read error") when it has fewer than 77 bytes or the
// move to byte 73 fails (the bytes at another place are no counter).
std::int32_t ReadAutoIncCounter(const std::string& path);

enum class CounterWrite {
    Written,    // the 4 bytes now hold the new value
    NotNeeded,  // re-read under the exclusive open, the counter already was the value or more: untouched
    Failed,     // the seek did not land on byte 73 or the write fell short
};

// Raises the counter to `value` under an exclusive open (no sharing: fails while any other handle is
// open). Never lowers it: another program may have raised it since it was read. Raises
// vcl::EFOpenError when the exclusive open fails, vcl::EReadError when the re-read falls short. When
// `found` is given, it receives the counter as re-read under the exclusive open.
CounterWrite WriteAutoIncCounter(const std::string& path, std::int32_t value, std::int32_t* found = nullptr);

}  // namespace repair
