// The pass over one folder: check every Paradox table in it, repair each lagging counter, report a row
// per table. The window and the console program both run it; where they differ (stop at the first
// error or record it and go on, repair or only check, one folder or a whole tree) they say so in
// ScanOptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vcl {
class TTable;
}

namespace repair {

// The status texts of a finished row.
inline constexpr const char* kStatusOk = "OK";
inline constexpr const char* kStatusFixed = "FIXED: Table repaired";
inline constexpr const char* kStatusError = "ERROR: Unable to repair table";
inline constexpr const char* kStatusNeedsRepair = "NEEDS REPAIR";
inline constexpr const char* kStatusFailed = "ERROR";

// What the pass decided about one table.
enum class Outcome {
    Ok,           // the counter is sound, or the table has no auto-increment field: nothing written
    Fixed,        // the counter was raised to the highest stored value
    NeedsRepair,  // the counter lags, and the pass only checks
    WriteFailed,  // the counter lags, but the seek or the 4-byte write fell short
    Failed,       // the table (or the folder) could not be read or written: `message` says why
};

// The status text of a row with this outcome (kStatusFailed for Failed: the message follows it).
const char* StatusText(Outcome outcome) noexcept;

// One finished row with the figures behind its status.
struct TableResult {
    // The table's path as the pass formed it: the folder, "\", the name (for a folder that could not
    // be listed, the folder).
    std::string path;
    Outcome outcome = Outcome::Ok;
    // The header counter as read before any write; after Fixed the counter holds `highest`. For an
    // Ok row whose write found the counter raised meanwhile by another program, the raised value.
    // nullopt for a table without an auto-increment field (its four bytes there are no counter) and
    // for a Failed row.
    std::optional<std::int32_t> counter;
    // The highest value of the first auto-increment field (0 when no record holds one); nullopt when
    // the table has none, and for a Failed row.
    std::optional<std::int32_t> highest;
    // Failed: the error's text as the error box shows it.
    std::string message;
};

// Where the pass puts its rows. The main window's list view implements it; tests use a vector.
class ScanReport {
  public:
    virtual ~ScanReport() = default;
    // Appends a row whose first column is `fileName` and whose status is empty; returns its index.
    virtual std::size_t AppendRow(const std::string& fileName) = 0;
    // Puts `status` into the second column of row `row`.
    virtual void SetStatus(std::size_t row, const std::string& status) = 0;
    // After SetStatus: the row's outcome and figures.
    virtual void RowFinished(std::size_t /*row*/, const TableResult& /*result*/) {}
    // The pass starts to list `folder` (each subfolder too, with ScanOptions::recursive).
    virtual void FolderStarted(const std::string& /*folder*/) {}
};

struct ScanOptions {
    // Raise lagging counters (the default), or only report them as NeedsRepair and write nothing.
    enum class Mode { Repair, Check } mode = Mode::Repair;
    // Stop: the first error ends the pass and passes to the caller; the failing row keeps an empty
    // status. Record: the failing table's row is finished as Failed with the error's text, and the pass
    // goes on; a folder that cannot be listed (missing, no access) is such a row too.
    enum class Errors { Stop, Record } errors = Errors::Stop;
    // Also every subfolder, depth first: a folder's tables, then its subfolders in listing order.
    // Hidden and system folders are skipped, and reparse points (junctions, symbolic links) are not
    // followed.
    bool recursive = false;
};

// Lists `folder`\*.db and checks each table in listing order (see folder_scan.cpp). With the default
// options it catches nothing: the first error ends the pass, the rows so far stay, the failing row keeps
// an empty status, and the table component is closed.
void ScanFolder(const std::string& folder,
                ScanReport& report,
                vcl::TTable& table,
                const ScanOptions& options = {});

}  // namespace repair
