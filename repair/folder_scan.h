// The pass over one folder: check every Paradox table in it, repair each lagging counter, report a row
// per table.
#pragma once

#include <cstddef>
#include <string>

namespace vcl {
class TTable;
}

namespace repair {

// The status texts of a finished row.
inline constexpr const char* kStatusOk = "OK";
inline constexpr const char* kStatusFixed = "FIXED: Table repaired";
inline constexpr const char* kStatusError = "ERROR: Unable to repair table";

// Where the pass puts its rows. The main window's list view implements it; tests use a vector.
class ScanReport {
  public:
    virtual ~ScanReport() = default;
    // Appends a row whose first column is `fileName` and whose status is empty; returns its index.
    virtual std::size_t AppendRow(const std::string& fileName) = 0;
    // Puts `status` into the second column of row `row`.
    virtual void SetStatus(std::size_t row, const std::string& status) = 0;
};

// Lists `folder`\*.db and checks each table in listing order (see folder_scan.cpp). Catches nothing:
// the first error ends the pass, the rows so far stay, the failing row keeps an empty status.
void ScanFolder(const std::string& folder, ScanReport& report, vcl::TTable& table);

}  // namespace repair
