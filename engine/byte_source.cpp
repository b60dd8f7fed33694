// Bytes in memory as a table source.
#include "engine/byte_source.h"

#include <algorithm>
#include <utility>

#include "engine/error.h"

namespace paradox {

MemoryByteSource::MemoryByteSource(std::vector<std::uint8_t> bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {}

void MemoryByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Same contract as a file: a read past the end is a failed read, never an out-of-range access.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
        throw Error(Errc::ReadFailed, name_,
                    "cannot read " + std::to_string(out.size()) + " bytes at offset " +
                        std::to_string(offset) + ": the data has only " + std::to_string(bytes_.size()) +
                        " bytes");
    }
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    std::copy(begin, begin + static_cast<std::ptrdiff_t>(out.size()), out.begin());
}

}  // namespace paradox
