// The faults a table file itself shows, as the health check reports them: each with a stable code, its
// figures and a one-line text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/primary_index.h"
#include "engine/secondary_index.h"
#include "engine/table_health.h"

namespace repair {

// A figure behind a finding: a number, a name, or a list of numbers.
using FigureValue = std::variant<std::int64_t, std::string, std::vector<std::int64_t>>;

struct Figure {
    std::string name;
    FigureValue value;
    bool operator==(const Figure&) const = default;
};

struct Finding {
    std::string code;  // "counter-behind", "record-count", ...: stable, for scripts
    std::string text;  // one line, UTF-8
    std::vector<Figure> figures;
    bool operator==(const Finding&) const = default;
};

// A table's auto-increment counter against the highest value its records hold (0 when no record holds
// one), and whether the counter lags behind it: decided once, when the table is read (folder_scan.cpp),
// and passed on to its row and its findings.
struct CounterFigures {
    std::int32_t counter = 0;
    std::int32_t highest = 0;
    bool lags = false;  // the next insert would take a value that a record holds
};

// What the pass learnt about one table and its folder in a health check. Texts are UTF-8.
struct TableFacts {
    std::string baseName;  // the table's file name without ".db"
    paradox::TableHealth health;
    bool keyed = false;
    bool indexThere = false;  // a keyed table's primary index (<base>.PX, any case) is in the folder
    // The first memo, formatted memo, binary, OLE or graphic field ("Notes"), and what kind it is
    // ("memo"); whether the table's blob file (<base>.MB) is in the folder.
    std::optional<std::string> blobField;
    std::string blobFieldKind;
    bool blobFileThere = false;
    // The <base>.PX beside the table as read: against the table when it is keyed, on its own when it
    // is not (an orphan); nullopt when there is none.
    std::optional<paradox::PrimaryIndex> primaryIndex;
    // The secondary index data files beside the table (<base>.Xnn, <base>.XGn) whose header could be
    // read: each file's name (UTF-8) and what its header says.
    struct Secondary {
        std::string fileName;
        paradox::SecondaryIndex index;
    };
    std::vector<Secondary> secondaryIndexes;
};

// The findings of a table with these facts and, when it has an auto-increment field, these figures, in
// a fixed order: counter-behind, record-count, duplicate-autoinc, missing-index, index-damaged,
// index-out-of-date, orphan-index, secondary-index-out-of-date (one per index), missing-blob-file,
// block-count, near-full.
std::vector<Finding> FindingsOf(const TableFacts& facts, const std::optional<CounterFigures>& figures);

}  // namespace repair
