// One row of the pass's report as a test sees it: the file name and its status ("" while it has none),
// printed readably in a failed comparison.
#pragma once

#include <ostream>
#include <string>

namespace tavrel_test {

struct ReportRow {
    std::string name;
    std::string status;
    bool operator==(const ReportRow&) const = default;
};

inline void PrintTo(const ReportRow& row, std::ostream* os) {
    *os << "{" << row.name << ", \"" << row.status << "\"}";
}

}  // namespace tavrel_test
