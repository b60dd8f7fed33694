// Whole-file reads and writes for tests: fixtures written byte for byte, files read back to see exactly
// which bytes changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel_test {

using Bytes = std::vector<std::uint8_t>;

// Throws std::runtime_error when the file cannot be read.
Bytes readFile(const std::string& path);
// Creates or replaces the file; throws std::runtime_error when it cannot be written whole.
void writeFile(const std::string& path, const Bytes& bytes);

}  // namespace tavrel_test
