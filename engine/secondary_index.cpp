// Reading the header of a secondary index.
#include "engine/secondary_index.h"

#include "engine/index_header.h"

namespace paradox {

namespace {

char upper(char c) noexcept {
    // Works on ASCII alone, whatever the locale: other bytes come back unchanged, so accented
    // letters in a file name match only byte for byte.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isHexDigit(char c) noexcept {
    const char u = upper(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

bool isDigitOrLetter(char c) noexcept {
    const char u = upper(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z');
}

bool sameLetters(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

SecondaryIndex readSecondaryIndex(const ByteSource& source) {
    const IndexHeader header = readIndexHeader(source);
    return SecondaryIndex{header.fileType, header.records};
}

bool secondaryIndexOutOfDate(const SecondaryIndex& index, std::uint64_t tableRecords) noexcept {
    // The 32-bit index count is widened for the comparison, so a larger table count differs
    // instead of wrapping.
    return index.maintained() && index.records != tableRecords;
}

bool isSecondaryIndexOf(std::string_view fileName, std::string_view tableBase) noexcept {
    // The folder goes first, so that a dot in its name cannot be taken for the extension's.
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    // The last dot splits the name, so a base may hold dots itself: "a.b.X02" gives "a.b" and
    // "X02".
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || !sameLetters(fileName.substr(0, dot), tableBase)) {
        return false;
    }
    const std::string_view extension = fileName.substr(dot + 1);
    // The length is tested first, which keeps the three character reads in range.
    if (extension.size() != 3 || upper(extension[0]) != 'X') {
        return false;
    }
    // G is no hexadecimal digit, so XG0 would fail the test below.
    if (upper(extension[1]) == 'G') {
        return isDigitOrLetter(extension[2]);
    }
    return isHexDigit(extension[1]) && isHexDigit(extension[2]);
}

}  // namespace paradox
