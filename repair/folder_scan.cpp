#include "folder_scan.h"

#include <array>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/error.h"
#include "header_counter.h"
#include "settled_read.h"
#include "vcl/data/error_text.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/folder_listing.h"
#include "vcl/data/lock_file.h"
#include "vcl/data/path.h"
#include "vcl/data/table.h"
#include "vcl/data/text_encoding.h"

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

// The highest value the open table's first auto-increment field holds over all records (0 when no
// record holds one), or nullopt when the table has no such field.
std::optional<std::int32_t> HighestAutoIncValue(const vcl::TTable& open) {
    // Every record counts, not only the last one: a keyed table keeps its records in key order, so
    // unless the key is the auto-increment field the last record need not hold the highest value, and a
    // counter raised only to that record's value would still collide on the next insert.
    if (const vcl::TField* field = FirstAutoIncField(open)) {
        return open.MaxValue(*field);
    }
    return std::nullopt;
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

// The companion files of a folder's tables (primary indexes .PX, secondary indexes .Xnn/.XGn, blob files
// .MB), by NameKey: listed once per folder, so that a health check looks each table's
// up without listing the folder again (under Wine each listing with a mask reads the whole folder).
using Companions = std::map<std::string, vcl::FolderEntry>;

// The primary index `entry` of `folder` beside the open table `open`: read against it when the table is
// keyed, on its own when not. nullopt when it is no readable regular file after all (a broken symbolic
// link, a pipe, a file this process may not read): no index, as far as the table is concerned. A file
// that can be opened but not read as an index is damaged.
std::optional<paradox::PrimaryIndex> PrimaryIndexBeside(const vcl::TTable& open,
                                                        const std::string& folder,
                                                        const vcl::FolderEntry& entry) {
    const std::string path = vcl::JoinPath(folder, entry.name);
    try {
        return open.Keyed() ? open.ReadPrimaryIndex(path) : vcl::ReadOrphanIndex(path);
    } catch (const vcl::EDBEngineError& error) {
        if (error.ErrorCode() == static_cast<int>(paradox::Errc::OpenFailed) &&
            !vcl::IsReadableFile(folder, entry)) {
            return std::nullopt;
        }
        paradox::PrimaryIndex index;
        index.damage = vcl::AnsiToUtf8(vcl::ErrorBoxText(error.what()));
        return index;
    }
}

// What a health check learns about the open table `name` (ANSI) in `folder`: one walk over the table,
// and from the folder's companion files whether its own are there and what its indexes say.
TableFacts FactsOf(const vcl::TTable& open,
                   const std::string& folder,
                   const std::string& name,
                   const Companions& companions) {
    TableFacts facts;
    facts.health = open.CheckHealth();
    facts.keyed = open.Keyed();
    for (int i = 0; i < open.FieldCount() && !facts.blobField; ++i) {
        const vcl::TField& field = open.Fields(i);
        for (const BlobKind& kind : kBlobKinds) {
            if (field.DataType() == kind.type) {
                facts.blobField = vcl::CodePageToUtf8(field.FieldName(), open.CodePage());
                facts.blobFieldKind = kind.name;
            }
        }
    }
    facts.baseName = vcl::AnsiToUtf8(name.substr(0, name.rfind('.')));
    // A companion counts only where the engine could read it. Reading the index answers that for the
    // .PX (a probe is made only when its open fails); the blob file is probed only when the table has
    // a field that keeps its data there.
    if (const auto px = companions.find(vcl::NameKey(facts.baseName + ".PX")); px != companions.end()) {
        // A name the ANSI code page cannot spell is not opened: '?' may name another file.
        if (px->second.spellable) {
            facts.primaryIndex = PrimaryIndexBeside(open, folder, px->second);
            facts.indexThere = facts.primaryIndex.has_value();
        } else {
            facts.indexThere = vcl::IsReadableFile(folder, px->second);
        }
    }
    if (const auto mb = companions.find(vcl::NameKey(facts.baseName + ".MB"));
        facts.blobField && mb != companions.end()) {
        facts.blobFileThere = vcl::IsReadableFile(folder, mb->second);
    }
    // The secondary indexes' names begin with "<base>.X" in any case: only those keys are looked at, so
    // that a folder of many tables is not walked once per table.
    const std::string prefix = vcl::NameKey(facts.baseName + ".X");
    for (auto at = companions.lower_bound(prefix); at != companions.end() && at->first.starts_with(prefix);
         ++at) {
        const vcl::FolderEntry& entry = at->second;
        if (!entry.spellable || !paradox::isSecondaryIndexOf(entry.fullName, facts.baseName)) {
            continue;
        }
        try {
            facts.secondaryIndexes.push_back(
                {entry.fullName, vcl::ReadSecondaryIndex(vcl::JoinPath(folder, entry.name))});
        } catch (const vcl::EDBEngineError&) {
            // A file of that name that is no index is none of the engine's business: it opens the
            // indexes it keeps by their headers, and one it cannot read it rebuilds.
        }
    }
    return facts;
}

// The highest auto-increment value of the open table (nullopt without such a field) and in a health
// check its facts, from one walk.
struct Walked {
    std::optional<std::int32_t> highest;
    std::optional<TableFacts> facts;
};

Walked Walk(const vcl::TTable& open,
            const std::string& folder,
            const std::string& name,
            const Companions& companions,
            ScanOptions::Mode mode) {
    Walked walked;
    if (mode == ScanOptions::Mode::Health) {
        walked.facts = FactsOf(open, folder, name, companions);
        if (walked.facts->health.autoIncField) {
            walked.highest = walked.facts->health.highest.value_or(0);
        }
    } else {
        walked.highest = HighestAutoIncValue(open);
    }
    return walked;
}

// What the pass decides about a table from its counter and its walk: the row's figures, findings and
// the outcome that needs no write. The one place where a counter is found to lag.
void Decide(std::int32_t counter, const Walked& walked, TableResult& result) {
    std::optional<CounterFigures> figures;
    // Without an auto-increment field the four header bytes are no counter (older tables keep other
    // numbers there): nothing to compare, and they are never written.
    if (walked.highest) {
        figures = CounterFigures{counter, *walked.highest, counter < *walked.highest};
        result.counter = figures->counter;
        result.highest = figures->highest;
    }
    if (walked.facts) {
        result.findings = FindingsOf(*walked.facts, figures);
    }
    result.outcome = figures && figures->lags  ? Outcome::NeedsRepair
                     : result.findings.empty() ? Outcome::Ok
                                               : Outcome::Warning;
}

// The text of the current exception as the error box shows it, in UTF-8.
std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return vcl::AnsiToUtf8(vcl::ErrorBoxText(error.what()));
    }
}

// Whether an engine error may come from a write that another program made during the read (a header
// or chain seen half-written, a file that grew or shrank), so that a read again may not meet it. A file
// that cannot be opened, a password that does not fit and a field of the wrong type are no such thing,
// and a protected table must not be asked for its password twice.
bool MayComeFromAWrite(const vcl::EDBEngineError& error) {
    switch (static_cast<paradox::Errc>(error.ErrorCode())) {
        case paradox::Errc::OpenFailed:
        case paradox::Errc::PasswordRequired:
        case paradox::Errc::WrongPassword:
        case paradox::Errc::NotAnIntegerField:
            return false;
        default:
            return true;
    }
}

// The open table's state now; nullopt when its header cannot be read any more (the file shrank).
std::optional<paradox::TableState> StateNow(const vcl::TTable& open) {
    try {
        return open.CurrentState();
    } catch (const vcl::EDBEngineError&) {
        return std::nullopt;
    }
}

// A read that failed with the current exception, which may come from a write meanwhile. `before` is the
// file's stamp when the read began (nullopt when it could not be taken: never trusted); `stable` says
// whether nothing changed until the failure.
ReadAttempt FailedRead(const std::optional<paradox::SourceStamp>& before, bool stable) {
    ReadAttempt read;
    read.error = std::current_exception();
    read.stable = stable && before.has_value();
    if (before) {
        read.quietNs = before->quietNs;
    }
    return read;
}

// One read of the table `name` in `folder` for a read-only mode: the states at open and after the walk,
// and the counter from the header as it is after the walk, so that a record the walk met was written no
// later than the counter read beside it.
ReadAttempt ReadOnce(const std::string& folder,
                     const std::string& name,
                     const Companions& companions,
                     vcl::TTable& table,
                     ScanOptions::Mode mode) {
    const std::string path = vcl::JoinPath(folder, name);
    try {
        return WithTableOpen(path, table, [&](vcl::TTable& open) {
            const paradox::TableState& before = open.OpenedState();
            Walked walked;
            try {
                walked = Walk(open, folder, name, companions, mode);
            } catch (const vcl::EDBEngineError& error) {
                if (!MayComeFromAWrite(error)) {
                    throw;
                }
                const std::optional<paradox::TableState> after = StateNow(open);
                return FailedRead(before.stamp, after && *after == before);
            }
            const std::optional<paradox::TableState> after = StateNow(open);
            ReadAttempt read;
            read.stable = after && *after == before;
            read.quietNs = before.stamp.quietNs;
            read.result.emplace();
            if (after && walked.facts) {
                walked.facts->health.takeHeaderFigures(*after);
            }
            // The counter as the header holds it after the walk (as it was at open when the header could
            // not be read again: then the read is not stable, and counts only if it finds nothing).
            Decide(after ? after->counter() : before.counter(), walked, *read.result);
            return read;
        });
    } catch (const vcl::EDBEngineError& error) {
        // The open failed: a header seen half-written, or a file that is no table.
        if (!MayComeFromAWrite(error)) {
            throw;
        }
        const std::optional<paradox::SourceStamp> stamp = vcl::TableFileStamp(path);
        return FailedRead(stamp, true);
    }
}

// Reads the table `name` in `folder` (ANSI) into `result`: the counter and the highest value, in a
// health check the findings, and the outcome that needs no write. Returns true when the counter lags
// and the table is to be repaired. What it raises leaves `result`'s figures unset: a half-read table
// says nothing sure.
//
// A repair reads the counter first, on its own, and then the table; the counter is read again under
// the exclusive open before it is written (header_counter.h). The read-only modes, which run while the
// application works, read the table until a read can be trusted (settled_read.h).
bool ReadTable(const std::string& folder,
               const std::string& name,
               const Companions& companions,
               TableResult& result,
               vcl::TTable& table,
               const ScanOptions& options) {
    if (options.mode != ScanOptions::Mode::Repair) {
        const std::string path = result.path;
        result = SettledRead([&] { return ReadOnce(folder, name, companions, table, options.mode); },
                             options.settle);
        result.path = path;
        return false;
    }
    const std::string path = vcl::JoinPath(folder, name);
    // The header is read before the engine opens the table.
    const std::int32_t counter = ReadAutoIncCounter(path);
    const Walked walked = WithTableOpen(
        path, table, [&](vcl::TTable& open) { return Walk(open, folder, name, companions, options.mode); });
    Decide(counter, walked, result);
    return result.outcome == Outcome::NeedsRepair;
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
            // The folder's companion files, listed once for all its tables; whether one can be read
            // is found out when a table's check uses it (FactsOf).
            const auto companion = [&](const vcl::FolderEntry& entry) {
                if ((entry.attributes & vcl::kEntryFolder) == 0) {
                    companions_.emplace(vcl::NameKey(entry.fullName), entry);
                }
            };
            if (!List(folder, "*.px", companion) || !List(folder, "*.mb", companion) ||
                !List(folder, "*.x*", companion)) {
                return;
            }
        }
        if (options_.mode != ScanOptions::Mode::Locks &&
            !List(folder, "*.db", [&](const vcl::FolderEntry& entry) {
                if ((entry.attributes & kSkippedAttributes) == 0) {
                    Table(folder, entry);
                }
            })) {
            return;
        }
        if ((options_.mode == ScanOptions::Mode::Health || options_.mode == ScanOptions::Mode::Locks) &&
            !Locks(folder)) {
            return;
        }
        if (!options_.recursive) {
            return;
        }
        // Subfolders after the folder's own tables, in listing order, each as a whole before the next.
        // The listing is read to its end and closed before the first is entered, so that a tree holds
        // no open listing per level however deep it goes; a listing that breaks off is reported after
        // the subfolders it did show.
        std::vector<vcl::FolderEntry> subfolders;
        std::optional<vcl::EFolderListError> failure;
        try {
            vcl::ListFolder(folder, "*", [&](const vcl::FolderEntry& entry) {
                if ((entry.attributes & vcl::kEntryFolder) != 0 &&
                    (entry.attributes & kSkippedFolderAttributes) == 0 && entry.fullName != "." &&
                    entry.fullName != "..") {
                    subfolders.push_back(entry);
                }
            });
        } catch (const vcl::EFolderListError& error) {
            failure = error;
        }
        for (const vcl::FolderEntry& entry : subfolders) {
            if (!entry.spellable) {
                Unspellable(folder, entry, RowKind::Folder);
                continue;
            }
            Folder(vcl::JoinPath(folder, entry.name));
        }
        if (failure) {
            ListFailed(folder, *failure);
        }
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
            if (ReadTable(folder, entry.name, companions_, result, table_, options_)) {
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

    // The rows of the folder's lock files, in the order PDOXUSRS.LCK, PARADOX.LCK, PDOXUSRS.NET (each
    // name in any case; two spellings of one name on a POSIX system each get a row). False when the
    // listing failed.
    bool Locks(const std::string& folder) {
        struct Found {
            paradox::LockKind kind;
            vcl::FolderEntry entry;
        };
        std::vector<Found> found;
        const auto lock = [&](const vcl::FolderEntry& entry) {
            if ((entry.attributes & kSkippedAttributes) != 0 || !vcl::IsReadableFile(folder, entry)) {
                return;
            }
            if (const auto kind = paradox::lockKindOf(entry.fullName)) {
                found.push_back({*kind, entry});
            }
        };
        if (!List(folder, "*.lck", lock) || !List(folder, "*.net", lock)) {
            return false;
        }
        // Each read once, before any row: the PDOXUSRS.LCK row needs the PDOXUSRS.NET beside it.
        struct Read {
            const Found* file;
            std::optional<paradox::LockFile> lock;
            std::string error;
        };
        std::vector<Read> reads;
        std::optional<paradox::LockFile> usersNet;
        for (const paradox::LockKind kind :
             {paradox::LockKind::UsersLck, paradox::LockKind::ParadoxLck, paradox::LockKind::UsersNet}) {
            for (const Found& file : found) {
                if (file.kind != kind) {
                    continue;
                }
                Read read{&file, std::nullopt, {}};
                if (file.entry.spellable) {
                    try {
                        read.lock = vcl::ReadLockFile(kind, vcl::JoinPath(folder, file.entry.name));
                    } catch (const vcl::EDBEngineError& error) {
                        read.error = vcl::AnsiToUtf8(vcl::ErrorBoxText(error.what()));
                    }
                } else {
                    read.error = vcl::UnspellableNameText(
                        "lock file", vcl::AnsiToUtf8(vcl::JoinPath(folder, "")) + file.entry.fullName);
                }
                if (kind == paradox::LockKind::UsersNet && read.lock && !usersNet) {
                    usersNet = read.lock;
                }
                reads.push_back(std::move(read));
            }
        }
        for (const Read& read : reads) {
            const std::size_t row = report_.RowStarted(read.file->entry.fullName);
            TableResult result;
            result.path = vcl::AnsiToUtf8(vcl::JoinPath(folder, "")) + read.file->entry.fullName;
            result.kind = RowKind::Lock;
            if (!read.lock) {
                if (options_.errors == ScanOptions::Errors::Stop) {
                    throw vcl::Exception(vcl::Utf8ToAnsi(read.error));
                }
                result.outcome = Outcome::Failed;
                result.message = read.error;
                report_.RowFinished(row, result);
                continue;
            }
            result.lock =
                LockFactsOf(*read.lock, [](const std::string& text) { return vcl::AnsiToUtf8(text); });
            result.message = LockSummary(*result.lock);
            if (read.file->kind == paradox::LockKind::UsersLck) {
                result.findings = LockFindingsOf(*read.lock, result.lock->netDir, usersNet);
            }
            result.outcome = result.findings.empty() ? Outcome::Ok : Outcome::Warning;
            report_.RowFinished(row, result);
        }
        return true;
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
            ListFailed(folder, error);
            return false;
        }
    }

    // What List does when the listing of `folder` failed with `error`.
    void ListFailed(const std::string& folder, const vcl::EFolderListError& error) {
        if (options_.errors == ScanOptions::Errors::Stop) {
            if (error.Midway()) {
                throw error;
            }
            return;
        }
        const std::string path = vcl::AnsiToUtf8(folder);
        const std::size_t row = report_.RowStarted(path);
        TableResult result;
        result.path = path;
        result.kind = RowKind::Folder;
        result.outcome = Outcome::Failed;
        result.message = vcl::AnsiToUtf8(vcl::ErrorBoxText(error.what()));
        report_.RowFinished(row, result);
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
