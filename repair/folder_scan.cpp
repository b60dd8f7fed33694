#include "folder_scan.h"

#include <array>
#include <exception>
#include <set>

#include "header_counter.h"
#include "vcl/error_text.h"
#include "vcl/exceptions.h"
#include "vcl/folder_listing.h"
#include "vcl/path.h"
#include "vcl/table.h"
#include "vcl/text_encoding.h"

namespace repair {

namespace {

// Entries the pass does not look at: hidden, system, the volume label and folders, which "*.db"
// matches too when named so, and on POSIX systems what is no regular file (a symbolic link is not
// followed). Read-only files are tables like any other.
constexpr std::uint32_t kSkippedAttributes = vcl::kEntryHidden | vcl::kEntrySystem | vcl::kEntryVolumeLabel |
                                             vcl::kEntryFolder | vcl::kEntryNotRegular;

// Subfolders a recursive pass does not enter: hidden and system ones, as with tables, and reparse
// points (junctions, symbolic links), which may lead back up the tree and make the pass endless.
constexpr std::uint32_t kSkippedFolderAttributes = vcl::kEntryHidden | vcl::kEntrySystem | vcl::kEntryLink;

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

// Runs `read` on `table` opened at `path`, and closes the table again on every way out: a damaged
// table the user was just told about must not stay held open by us, and a write needs the file to
// itself.
template <class Read>
auto WithTableOpen(const std::string& path, vcl::TTable& table, Read&& read) {
    table.Close();
    table.SetTableName(path);
    try {
        table.Open();
        auto result = read(table);
        table.Close();
        return result;
    } catch (...) {
        try {
            table.Close();
        } catch (...) {
            // The error that brought us here is the one to report.
        }
        throw;
    }
}

// The highest value the table's first auto-increment field holds over all records (0 when no record
// holds one), or nullopt when the table has no such field.
std::optional<std::int32_t> HighestAutoIncValue(const std::string& path, vcl::TTable& table) {
    return WithTableOpen(path, table, [](vcl::TTable& open) -> std::optional<std::int32_t> {
        // Every record counts, not only the last one: a keyed table keeps its records in key order, so
        // unless the key is the auto-increment field the last record need not hold the highest value,
        // and a counter raised only to that record's value would still collide on the next insert.
        if (const vcl::TField* field = FirstAutoIncField(open)) {
            return open.MaxValue(*field);
        }
        return std::nullopt;
    });
}

// The field types whose data lives in the table's blob file (.MB), and their names in findings.
struct BlobKind {
    vcl::TFieldType type;
    const char* name;
};
constexpr std::array kBlobKinds{
    BlobKind{vcl::ftMemo, "memo"},       BlobKind{vcl::ftFmtMemo, "formatted memo"},
    BlobKind{vcl::ftBlob, "binary"},     BlobKind{vcl::ftParadoxOle, "OLE"},
    BlobKind{vcl::ftGraphic, "graphic"},
};

// The companion files of a folder's tables (primary indexes .PX, blob files .MB), by NameKey: listed
// once per folder, so that a health check looks each table's up without listing the folder again
// (under Wine each listing with a mask reads the whole folder).
using Companions = std::set<std::string>;

// What a health check learns about the table `name` (ANSI) in `folder`: one walk over the table, and
// from the folder's companion files whether its own are there.
TableFacts ReadFacts(const std::string& folder,
                     const std::string& name,
                     const Companions& companions,
                     vcl::TTable& table) {
    TableFacts facts = WithTableOpen(vcl::JoinPath(folder, name), table, [](vcl::TTable& open) {
        TableFacts read;
        read.health = open.CheckHealth();
        read.keyed = open.Keyed();
        for (int i = 0; i < open.FieldCount() && !read.blobField; ++i) {
            const vcl::TField& field = open.Fields(i);
            for (const BlobKind& kind : kBlobKinds) {
                if (field.DataType() == kind.type) {
                    read.blobField = vcl::CodePageToUtf8(field.FieldName(), open.CodePage());
                    read.blobFieldKind = kind.name;
                }
            }
        }
        return read;
    });
    facts.baseName = vcl::AnsiToUtf8(name.substr(0, name.rfind('.')));
    facts.indexThere = companions.contains(vcl::NameKey(facts.baseName + ".PX"));
    facts.blobFileThere = companions.contains(vcl::NameKey(facts.baseName + ".MB"));
    return facts;
}

// Reads the table `name` in `folder` (ANSI) into `result`: the counter and the highest value, in a
// health check the findings, and the outcome that needs no write. Returns true when the counter lags
// and the table is to be repaired. What it raises leaves `result`'s figures unset: a half-read table
// says nothing sure.
bool ReadTable(const std::string& folder,
               const std::string& name,
               const Companions& companions,
               TableResult& result,
               vcl::TTable& table,
               ScanOptions::Mode mode) {
    const std::string path = vcl::JoinPath(folder, name);
    // The header is read before the engine opens the table.
    const std::int32_t counter = ReadAutoIncCounter(path);
    std::optional<TableFacts> facts;
    std::optional<std::int32_t> highest;
    if (mode == ScanOptions::Mode::Health) {
        facts = ReadFacts(folder, name, companions, table);
        if (facts->health.autoIncField) {
            highest = facts->health.highest.value_or(0);
        }
    } else {
        highest = HighestAutoIncValue(path, table);
    }
    // Without an auto-increment field the four header bytes are no counter (older tables keep other
    // numbers there): nothing to compare, and they are never written.
    if (highest) {
        result.counter = counter;
        result.highest = highest;
    }
    if (facts) {
        facts->counter = result.counter;
        facts->highest = result.highest;
        result.findings = FindingsOf(*facts);
    }
    if (highest && counter < *highest) {
        result.outcome = Outcome::NeedsRepair;
        return mode == ScanOptions::Mode::Repair;
    }
    result.outcome = result.findings.empty() ? Outcome::Ok : Outcome::Warning;
    return false;
}

// Raises the lagging counter of the table at `path` to its highest value. What it raises (the
// exclusive open refused) leaves the figures read before in `result`.
void RepairTable(const std::string& path, TableResult& result) {
    std::int32_t found = 0;
    switch (WriteAutoIncCounter(path, *result.highest, &found)) {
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

// The text of the current exception as the error box shows it, in UTF-8.
std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return vcl::AnsiToUtf8(vcl::ErrorBoxText(error.what()));
    }
}

class Pass {
  public:
    Pass(ScanReport& report, vcl::TTable& table, const ScanOptions& options)
        : report_(report), table_(table), options_(options) {}

    // A folder as the caller named it.
    void NamedFolder(const std::string& typed) {
        const std::string folder = vcl::NormalizeFolder(typed);
        if (folder.empty()) {
            // "" would be joined into "\*.db", the current drive's root: never a folder the user named.
            throw vcl::Exception("No folder given");
        }
        Folder(folder);
    }

  private:
    void Folder(const std::string& folder) {
        // A folder reached again (named twice, or inside one passed already with its subfolders) is
        // passed once, so that no table gets two rows and no counter two writes.
        if (!visited_.insert(vcl::FolderKey(folder)).second) {
            return;
        }
        report_.FolderStarted(vcl::AnsiToUtf8(folder));
        companions_.clear();
        if (options_.mode == ScanOptions::Mode::Health) {
            // The folder's companion files, listed once for all its tables.
            const auto companion = [&](const vcl::FolderEntry& entry) {
                if ((entry.attributes & vcl::kEntryFolder) == 0) {
                    companions_.insert(vcl::NameKey(entry.fullName));
                }
            };
            if (!List(folder, "*.px", companion) || !List(folder, "*.mb", companion)) {
                return;
            }
        }
        if (!List(folder, "*.db", [&](const vcl::FolderEntry& entry) {
                if ((entry.attributes & kSkippedAttributes) == 0) {
                    Table(folder, entry);
                }
            })) {
            return;
        }
        if (!options_.recursive) {
            return;
        }
        // Subfolders after the folder's own tables, each as a whole before the next.
        List(folder, "*", [&](const vcl::FolderEntry& entry) {
            if ((entry.attributes & vcl::kEntryFolder) == 0 ||
                (entry.attributes & kSkippedFolderAttributes) != 0 || entry.fullName == "." ||
                entry.fullName == "..") {
                return;
            }
            if (!entry.spellable) {
                Unspellable(folder, entry, RowKind::Folder);
                return;
            }
            Folder(vcl::JoinPath(folder, entry.name));
        });
    }

    void Table(const std::string& folder, const vcl::FolderEntry& entry) {
        if (!entry.spellable) {
            Unspellable(folder, entry, RowKind::Table);
            return;
        }
        // The name as the file system spells it; rows come in the listing's order.
        const std::size_t row = report_.RowStarted(entry.fullName);
        const std::string path = vcl::JoinPath(folder, entry.name);
        TableResult result;
        result.path = vcl::AnsiToUtf8(path);
        try {
            if (ReadTable(folder, entry.name, companions_, result, table_, options_.mode)) {
                RepairTable(path, result);
            }
        } catch (...) {
            if (options_.errors == ScanOptions::Errors::Stop) {
                throw;
            }
            result.outcome = Outcome::Failed;
            result.message = CurrentErrorText();
        }
        report_.RowFinished(row, result);
    }

    // An entry whose name the ANSI code page cannot spell: an error naming it in full, never an open
    // under another name.
    void Unspellable(const std::string& folder, const vcl::FolderEntry& entry, RowKind kind) {
        const std::string path = vcl::AnsiToUtf8(vcl::JoinPath(folder, "")) + entry.fullName;
        const std::string text = vcl::UnspellableNameText(kind == RowKind::Table ? "table" : "folder", path);
        const std::size_t row = report_.RowStarted(kind == RowKind::Table ? entry.fullName : path);
        if (options_.errors == ScanOptions::Errors::Stop) {
            // As for any table that fails: its row stays without a status. The error box speaks the
            // ANSI code page: '?' for what it cannot spell.
            throw vcl::Exception(vcl::Utf8ToAnsi(text));
        }
        TableResult result;
        result.path = path;
        result.kind = kind;
        result.outcome = Outcome::Failed;
        result.message = text;
        report_.RowFinished(row, result);
    }

    // Lists `folder`; false when the listing failed. A listing that cannot start (no such folder, no
    // access) is an empty folder when errors stop the pass, and so is an empty folder, as the window
    // has always treated it; one that fails midway leaves tables unseen and is an error. When errors
    // are recorded, both are a failed row naming the folder.
    template <class Visit>
    bool List(const std::string& folder, const char* mask, Visit&& visit) {
        try {
            vcl::ListFolder(folder, mask, visit);
            return true;
        } catch (const vcl::EFolderListError& error) {
            if (options_.errors == ScanOptions::Errors::Stop) {
                if (error.Midway()) {
                    throw;
                }
                return false;
            }
            const std::string path = vcl::AnsiToUtf8(folder);
            const std::size_t row = report_.RowStarted(path);
            TableResult result;
            result.path = path;
            result.kind = RowKind::Folder;
            result.outcome = Outcome::Failed;
            result.message = vcl::AnsiToUtf8(vcl::ErrorBoxText(error.what()));
            report_.RowFinished(row, result);
            return false;
        }
    }

    ScanReport& report_;
    vcl::TTable& table_;
    const ScanOptions& options_;
    std::set<std::string> visited_;
    // The folder being passed's companion files, in a health check.
    Companions companions_;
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
        case Outcome::Warning:
            return kStatusWarning;
        case Outcome::Failed:
            break;
    }
    return kStatusFailed;
}

std::string StatusColumn(const TableResult& result) {
    std::string status = StatusText(result.outcome);
    if (result.outcome == Outcome::Failed) {
        status += ": " + result.message;
    }
    return status;
}

void ScanFolders(const std::vector<std::string>& folders,
                 ScanReport& report,
                 vcl::TTable& table,
                 const ScanOptions& options) {
    Pass pass(report, table, options);
    for (const std::string& folder : folders) {
        pass.NamedFolder(folder);
    }
}

void ScanFolder(const std::string& folder,
                ScanReport& report,
                vcl::TTable& table,
                const ScanOptions& options) {
    ScanFolders({folder}, report, table, options);
}

}  // namespace repair
