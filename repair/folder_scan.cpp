#include "folder_scan.h"

#include <windows.h>

#include <exception>

#include "header_counter.h"
#include "vcl/error_text.h"
#include "vcl/handles.h"
#include "vcl/sys_error.h"
#include "vcl/table.h"

namespace repair {

namespace {

// The volume label's attribute bit; the Windows headers no longer name it.
constexpr DWORD kAttributeVolumeLabel = 0x00000008;

// Entries the pass does not look at: hidden (0x02), system (0x04), the volume label (0x08) and folders
// (0x10), which "*.db" matches too when named so. Read-only files are tables like any other.
constexpr DWORD kSkippedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kAttributeVolumeLabel | FILE_ATTRIBUTE_DIRECTORY;

// Subfolders a recursive pass does not enter: hidden and system ones, as with tables, and reparse
// points (junctions, symbolic links), which may lead back up the tree and make the pass endless.
constexpr DWORD kSkippedFolderAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;

// The first auto-increment field of the open table, if it has one.
const vcl::TField* FirstAutoIncField(const vcl::TTable& table) {
    for (int i = 0; i < table.FieldCount(); ++i) {
        const vcl::TField& field = table.Fields(i);
        if (field.DataType() == vcl::ftAutoInc) {
            return &field;
        }
    }
    return nullptr;
}

// The highest value the table's first auto-increment field holds over all records (0 when no record
// holds one), or nullopt when the table has no such field. Opens `table` and closes it again on every
// way out: a damaged table the user was just told about must not stay held open by us.
std::optional<std::int32_t> HighestAutoIncValue(const std::string& path, vcl::TTable& table) {
    table.Close();
    table.SetTableName(path);
    try {
        table.Open();
        std::optional<std::int32_t> highest;
        if (const vcl::TField* field = FirstAutoIncField(table)) {
            // Every record counts, not only the last one: a keyed table keeps its records in key order,
            // so unless the key is the auto-increment field the last record need not hold the highest
            // value, and a counter raised only to that record's value would still collide on the next
            // insert.
            highest = table.MaxValue(*field);
        }
        // Closed before the write: the write needs the file to itself.
        table.Close();
        return highest;
    } catch (...) {
        try {
            table.Close();
        } catch (...) {
            // The error that brought us here is the one to report.
        }
        throw;
    }
}

// Checks one table and fills in `result`.
void CheckTable(TableResult& result, vcl::TTable& table, ScanOptions::Mode mode) {
    // The header is read before the engine opens the table.
    result.counter = ReadAutoIncCounter(result.path);
    result.highest = HighestAutoIncValue(result.path, table);
    // Without an auto-increment field the four header bytes are no counter (older tables keep other
    // numbers there): nothing to compare, and they are never written.
    if (!result.highest) {
        result.counter.reset();
        result.outcome = Outcome::Ok;
        return;
    }
    if (*result.counter >= *result.highest) {
        result.outcome = Outcome::Ok;
        return;
    }
    if (mode == ScanOptions::Mode::Check) {
        result.outcome = Outcome::NeedsRepair;
        return;
    }
    std::int32_t found = 0;
    switch (WriteAutoIncCounter(result.path, *result.highest, &found)) {
        case CounterWrite::Written:
            result.outcome = Outcome::Fixed;
            return;
        case CounterWrite::NotNeeded:
            // Another program raised the counter to the value or beyond since we read it: sound.
            result.outcome = Outcome::Ok;
            result.counter = found;
            return;
        case CounterWrite::Failed:
            result.outcome = Outcome::WriteFailed;
            return;
    }
}

// The text of the current exception as the error box shows it.
std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return vcl::ErrorBoxText(error.what());
    }
}

// The status column of a finished row: the outcome's text, and for a failure its message after it.
std::string StatusColumn(const TableResult& result) {
    std::string status = StatusText(result.outcome);
    if (result.outcome == Outcome::Failed) {
        status += ": " + result.message;
    }
    return status;
}

void Finish(ScanReport& report, std::size_t row, const TableResult& result) {
    report.SetStatus(row, StatusColumn(result));
    report.RowFinished(row, result);
}

class Pass {
  public:
    Pass(ScanReport& report, vcl::TTable& table, const ScanOptions& options)
        : report_(report), table_(table), options_(options) {}

    void Folder(const std::string& folder) {
        report_.FolderStarted(folder);
        if (!Tables(folder) || !options_.recursive) {
            return;
        }
        // Subfolders after the folder's own tables, each as a whole before the next.
        List(folder, "*", [&](const WIN32_FIND_DATAA& entry) {
            const std::string name = entry.cFileName;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
                (entry.dwFileAttributes & kSkippedFolderAttributes) != 0 || name == "." || name == "..") {
                return;
            }
            Folder(folder + "\\" + name);
        });
    }

  private:
    // The folder's tables in listing order; false when the folder could not be listed.
    bool Tables(const std::string& folder) {
        return List(folder, "*.db", [&](const WIN32_FIND_DATAA& entry) {
            if ((entry.dwFileAttributes & kSkippedAttributes) == 0) {
                Table(folder, entry.cFileName);
            }
        });
    }

    void Table(const std::string& folder, const std::string& name) {
        // The name as the file system spells it; rows come in the listing's order.
        const std::size_t row = report_.AppendRow(name);
        TableResult result;
        result.path = folder + "\\" + name;
        try {
            CheckTable(result, table_, options_.mode);
        } catch (...) {
            if (options_.errors == ScanOptions::Errors::Stop) {
                throw;
            }
            // What was read before the error says nothing sure about the table: no figures.
            result.outcome = Outcome::Failed;
            result.counter.reset();
            result.highest.reset();
            result.message = CurrentErrorText();
        }
        Finish(report_, row, result);
    }

    // Calls `visit` for each entry of `folder` that matches `mask`, in listing order. A listing that
    // finds no entry is empty. One that cannot start for another reason (no such folder, no access) is
    // empty too when errors stop the pass, and a failed row naming the folder when they are recorded;
    // false then.
    template <class Visit>
    bool List(const std::string& folder, const char* mask, Visit&& visit) {
        // The folder as given, with or without a trailing separator: a doubled one is accepted by the
        // system. Pattern matching (case-insensitive) is the system's.
        const std::string pattern = folder + "\\" + mask;
        WIN32_FIND_DATAA entry{};
        // Closed on every way out, also when a table's check raises.
        const vcl::UniqueFindHandle listing(::FindFirstFileA(pattern.c_str(), &entry));
        if (!listing) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
                return true;  // no match
            }
            if (options_.errors == ScanOptions::Errors::Record) {
                FolderFailed(folder, error);
            }
            return false;
        }
        do {
            visit(entry);
        } while (::FindNextFileA(listing.get(), &entry));
        return true;
    }

    void FolderFailed(const std::string& folder, DWORD error) {
        const std::size_t row = report_.AppendRow(folder);
        TableResult result;
        result.path = folder;
        result.outcome = Outcome::Failed;
        result.message =
            vcl::ErrorBoxText("Cannot list folder \"" + folder + "\": " + vcl::SysErrorMessage(error));
        Finish(report_, row, result);
    }

    ScanReport& report_;
    vcl::TTable& table_;
    const ScanOptions& options_;
};

}  // namespace

const char* StatusText(Outcome outcome) noexcept {
    switch (outcome) {
        case Outcome::Ok:
            return kStatusOk;
        case Outcome::Fixed:
            return kStatusFixed;
        case Outcome::NeedsRepair:
            return kStatusNeedsRepair;
        case Outcome::WriteFailed:
            return kStatusError;
        case Outcome::Failed:
            break;
    }
    return kStatusFailed;
}

void ScanFolder(const std::string& folder,
                ScanReport& report,
                vcl::TTable& table,
                const ScanOptions& options) {
    Pass(report, table, options).Folder(folder);
}

}  // namespace repair
