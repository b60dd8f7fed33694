// Reading the console program's output back, the same on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>

#include "console_program.h"

namespace cli_test {

// Empty lines within the text are kept, but a final line break adds none: "b\r\na\n" gives "a" and
// "b".
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        // For a last line without a line break, end is the text's size, so start passes it and the
        // loop stops.
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string undated(const std::string& err) {
    static const std::regex kDated(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2}) )");
    std::smatch match;
    // The failure is recorded without stopping the test, and the caller gets the text unchanged.
    if (!std::regex_search(err, match, kDated)) {
        ADD_FAILURE() << "no date before the summary: " << err;
        return err;
    }
    const std::time_t now = std::time(nullptr);
    // Only the year is compared with the clock; the other fields need only have the right number
    // of digits.
    EXPECT_EQ(std::stoi(match[1]), std::localtime(&now)->tm_year + 1900) << "the local date, not another";
    return err.substr(static_cast<std::size_t>(match.length()));
}

}  // namespace cli_test
