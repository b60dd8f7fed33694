// The table component: opens one table by its full path through the default session and walks its
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/primary_index.h"
#include "engine/secondary_index.h"
#include "engine/table_health.h"
#include "field.h"

namespace vcl {

// Errors: everything the engine reports arrives as EDBEngineError; using the component in a state
// that does not allow it (moving while closed, renaming while open) raises EDatabaseError.
class TTable {
  public:
    TTable();
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    // The table file's full path; there is no database or alias name. Only while closed.
    const std::string& TableName() const noexcept { return tableName_; }
    void SetTableName(const std::string& tableName);

    bool Active() const noexcept;
    // true: Open; false: Close.
    void SetActive(bool active);
    // Opens the table (the first open of the program run starts the default session) and moves to its
    // first record. Nothing happens when it is open already.
    void Open();
    // Closes the table and with it the engine's file handle. Nothing happens when it is closed already;
    // otherwise AfterClose follows (whatever it raises passes on; the table is closed by then).
    void Close();

    // Called after Close has closed an open table.
    std::function<void(TTable&)> AfterClose;

    // Record moves in the table's order (for a keyed table, key order). After any of them there is no
    // current record when the table is empty; after a Next past the last record neither.
    void First();
    void Next();
    void Last();
    // True when there is no current record because the table is empty or Next went past the end, and
    // while the table is closed.
    bool Eof() const noexcept;

    // The fields in their order in the table; none while closed.
    int FieldCount() const noexcept;
    TField& Fields(int index) const;

    // The highest non-blank value of an integer field (auto-increment among them) over all records,
    // whatever the current record; 0 when no record holds a value there.
    std::int32_t MaxValue(const TField& field) const;
    // What the open table's file itself shows about its health (the highest auto-increment value, the
    // records along its block chain, duplicated auto-increment values, its block count), from one walk
    // over every block (engine/table_health.h).
    paradox::TableHealth CheckHealth() const;
    // A keyed table (file type 0): its records are kept in key order, with a primary index (.PX).
    bool Keyed() const;
    // The code page of the open table's texts, its field names among them, as its header names it
    // (text_encoding.h, CodePageToUtf8); 0 where the header does not say (Paradox 3.x tables).
    std::uint16_t CodePage() const;
    // The file at `path` (a .PX beside the open keyed table) read as the table's primary index, with
    // the table's password when it was opened with one (engine/primary_index.h). What the file says,
    // damage included, is in the result; a file that cannot be read raises EDBEngineError.
    paradox::PrimaryIndex ReadPrimaryIndex(const std::string& path) const;

    // The open table's file when it was opened, and now (engine/table.h): equal states mean that no
    // other program wrote the file in between. CurrentState reads the header again.
    const paradox::TableState& OpenedState() const;
    paradox::TableState CurrentState() const;

  private:
    friend class TField;
    struct State;

    State& state() const;
    std::int32_t CurrentInteger(std::size_t fieldIndex) const;

    std::string tableName_;
    std::unique_ptr<State> state_;
    std::vector<std::unique_ptr<TField>> fields_;
};

// The size and time of last write of the table file at `path` (engine/byte_source.h), looked at on its
// own, without opening it as a table (after an open that failed); nullopt when the file cannot be opened.
std::optional<paradox::SourceStamp> TableFileStamp(const std::string& path);

// The .PX at `path` read on its own, without a keyed table to check it against (one beside an unkeyed
// table). Raises EDBEngineError when the file cannot be read.
paradox::PrimaryIndex ReadOrphanIndex(const std::string& path);

// The header of the secondary index data file (.Xnn, .XGn) at `path`. Raises EDBEngineError when the
// file cannot be read or has no index header.
paradox::SecondaryIndex ReadSecondaryIndex(const std::string& path);

}  // namespace vcl
