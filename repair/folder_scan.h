// The pass over folders: check every Paradox table in them, repair each lagging counter (or in a
// health check report every fault a table file shows), report a row per table. The window and the
// console program both run it; where they differ (stop at the first error or record it and go on,
// repair, only check or check health, one folder or a whole tree) they say so in ScanOptions.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lock_findings.h"
#include "table_findings.h"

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
inline constexpr const char* kStatusWarning = "WARNING";

// What the pass decided about one table.
enum class Outcome {
    Ok,           // the counter is sound, or the table has no auto-increment field: nothing written
    Fixed,        // the counter was raised to the highest stored value
    NeedsRepair,  // the counter lags, and the pass only checks
    WriteFailed,  // the counter lags, but the seek or the 4-byte write fell short
    Failed,       // the table (or the folder) could not be read or written: `message` says why
    Warning,      // a health check found faults other than a lagging counter: `findings` lists them
};

// The status text of a row with this outcome (kStatusFailed for Failed: the message follows it).
const char* StatusText(Outcome outcome) noexcept;

// What a row stands for: a table, a folder that could not be listed, or a lock file of a folder (in a
// health check and a look at the locks).
enum class RowKind { Table, Folder, Lock };

// One finished row with the figures behind its status. Its texts are UTF-8, so that a row can name a
// file that the system's ANSI code page cannot spell.
struct TableResult {
    // The table's path as the pass formed it from the folder and the name (for a folder that could
    // not be listed, the folder).
    std::string path;
    RowKind kind = RowKind::Table;
    Outcome outcome = Outcome::Ok;
    // The header counter as read before any write; after Fixed the counter holds `highest`. For an
    // Ok row whose write found the counter raised meanwhile by another program, the raised value.
    // nullopt for a table without an auto-increment field (its four bytes there are no counter) and
    // for a Failed row whose table could not be read.
    std::optional<std::int32_t> counter;
    // The highest value of the first auto-increment field (0 when no record holds one); nullopt when
    // the table has none, and for a Failed row whose table could not be read. A lagging table that
    // could be read but not opened for the write keeps both figures.
    std::optional<std::int32_t> highest;
    // Failed: the error's text as the error box shows it.
    std::string message;
    // A health check's findings (a lagging counter among them); empty in the other modes.
    std::vector<Finding> findings;
    // A lock row: what the lock file records (its summary is `message`, also when the row is Ok).
    std::optional<LockFacts> lock;
};

// The status column of a finished row as the window shows it: the outcome's text, and for a failure
// its message after it.
std::string StatusColumn(const TableResult& result);

// Where the pass puts its rows: the main window's list view, the console program's lines, a vector
// in tests.
class ScanReport {
  public:
    virtual ~ScanReport() = default;
    // A row starts: `name` is the table's file name (UTF-8), or the folder's path for a folder that
    // could not be listed. Returns the row's index.
    virtual std::size_t RowStarted(const std::string& name) = 0;
    // The row is done. Not called for the failing row of a pass that stops at its first error.
    virtual void RowFinished(std::size_t row, const TableResult& result) = 0;
    // The pass starts to list `folder` (UTF-8; each subfolder too, with ScanOptions::recursive).
    virtual void FolderStarted(const std::string& /*folder*/) {}
};

// How hard a read-only check tries to read a table at rest, while another program may write it
// (settled_read.h).
struct SettleRules {
    // A file whose last write lies this far behind the read's start is at rest: a finding or an error
    // of a read that began then (and during which nothing changed) holds.
    std::chrono::nanoseconds quiet = std::chrono::seconds(1);
    // Reads go on until this much time has passed and at least minReads were made: long enough for a
    // table written just before the first read to come to rest.
    std::chrono::nanoseconds budget = std::chrono::milliseconds(1500);
    int minReads = 2;
    // The pause after a read during which the file changed, doubled after each such read (up to
    // maxPause).
    std::chrono::milliseconds firstPause = std::chrono::milliseconds(20);
    std::chrono::milliseconds maxPause = std::chrono::milliseconds(200);
};

struct ScanOptions {
    // Raise lagging counters (the default), or only report them as NeedsRepair and write nothing.
    // Health: as Check, and every table is walked for every fault its file shows (table_findings.h):
    // one with an auto-increment field is read whole, one without is counted from its block headers.
    // Health also reports each folder's lock files, a row each after its tables (PDOXUSRS.LCK,
    // PARADOX.LCK, PDOXUSRS.NET). Locks: only those rows; no table is read.
    enum class Mode { Repair, Check, Health, Locks } mode = Mode::Repair;
    // Stop: the first error ends the pass and passes to the caller; the failing row keeps an empty
    // status. A folder whose listing cannot start (missing, no access) is then an empty folder; one
    // whose listing fails midway is an error. Record: the failing table's row is finished as Failed
    // with the error's text, and the pass goes on; a folder that cannot be listed is such a row too
    // (RowKind::Folder). What the report itself raises always ends the pass.
    enum class Errors { Stop, Record } errors = Errors::Stop;
    // Also every subfolder, depth first: a folder's tables, then its subfolders in listing order.
    // Hidden and system folders are skipped, and reparse points (junctions, symbolic links) are not
    // followed.
    bool recursive = false;
    // Check and Health: how a table that another program writes meanwhile is read (settled_read.h).
    SettleRules settle;
};

// Lists each folder's *.db files and checks each table in listing order (see folder_scan.cpp). The
// folders are in the system's ANSI code page, as typed: '/' counts as '\', and "\", "C:\", "D:" and
// "\\server\share" mean what Windows means by them. A folder reached again in the same pass (named
// twice, or inside one already passed with ScanOptions::recursive) is not checked again. With the
// default options it catches nothing: the first error ends the pass, the rows so far stay, the failing
// row gets no RowFinished, and the table component is closed.
void ScanFolders(const std::vector<std::string>& folders,
                 ScanReport& report,
                 vcl::TTable& table,
                 const ScanOptions& options = {});

// ScanFolders with one folder.
void ScanFolder(const std::string& folder,
                ScanReport& report,
                vcl::TTable& table,
                const ScanOptions& options = {});

}  // namespace repair
