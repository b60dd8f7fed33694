#include "folder_scan.h"

#include <windows.h>

#include <cstdint>
#include <optional>

#include "header_counter.h"
#include "vcl/handles.h"
#include "vcl/table.h"

namespace repair {

namespace {

// The volume label's attribute bit; the Windows headers no longer name it.
constexpr DWORD kAttributeVolumeLabel = 0x00000008;

// Entries the pass does not look at: hidden (0x02), system (0x04), the volume label (0x08) and folders
// (0x10), which "*.db" matches too when named so. Read-only files are tables like any other.
constexpr DWORD kSkippedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kAttributeVolumeLabel | FILE_ATTRIBUTE_DIRECTORY;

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
// holds one), or nullopt when the table has no such field. Opens and closes `table`.
std::optional<std::int32_t> HighestAutoIncValue(const std::string& path, vcl::TTable& table) {
    // Left open when an earlier pass ended with an error half way.
    table.Close();
    table.SetTableName(path);
    table.Open();
    std::optional<std::int32_t> highest;
    if (const vcl::TField* field = FirstAutoIncField(table)) {
        // Every record counts, not only the last one: a keyed table keeps its records in key order, so
        // unless the key is the auto-increment field the last record need not hold the highest value,
        // and a counter raised only to that record's value would still collide on the next insert.
        highest = table.MaxValue(*field);
    }
    // Closed before the write: the write needs the file to itself.
    table.Close();
    return highest;
}

// Checks one table and returns its status; an error passes to the caller.
std::string CheckTable(const std::string& path, vcl::TTable& table) {
    // The header is read before the engine opens the table.
    const std::int32_t counter = ReadAutoIncCounter(path);
    const std::optional<std::int32_t> highest = HighestAutoIncValue(path, table);
    // Without an auto-increment field the four header bytes are no counter (older tables keep other
    // numbers there): nothing to compare, and they are never written.
    if (!highest || counter >= *highest) {
        return kStatusOk;
    }
    switch (WriteAutoIncCounter(path, *highest)) {
        case CounterWrite::Written:
            return kStatusFixed;
        case CounterWrite::NotNeeded:
            // Another program raised the counter to the value or beyond since we read it: sound.
            return kStatusOk;
        case CounterWrite::Failed:
            break;
    }
    return kStatusError;
}

}  // namespace

void ScanFolder(const std::string& folder, ScanReport& report, vcl::TTable& table) {
    // The folder as given, with or without a trailing separator: a doubled one is accepted by the
    // system. Pattern matching (case-insensitive) is the system's.
    const std::string pattern = folder + "\\*.db";
    WIN32_FIND_DATAA entry{};
    // Closed on every way out, also when a table's check raises.
    const vcl::UniqueFindHandle listing(::FindFirstFileA(pattern.c_str(), &entry));
    if (!listing) {
        return;  // no such folder, or no match: an empty report and no message
    }
    do {
        if ((entry.dwFileAttributes & kSkippedAttributes) != 0) {
            continue;
        }
        // The name as the file system spells it; rows come in the listing's order.
        const std::string name = entry.cFileName;
        const std::size_t row = report.AppendRow(name);
        const std::string status = CheckTable(folder + "\\" + name, table);
        report.SetStatus(row, status);
    } while (::FindNextFileA(listing.get(), &entry));
}

}  // namespace repair
