// A folder's lock files as the health check reports them: what each records, in words, and the one
// finding they make (lock-foreign-net).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/lock_file.h"
#include "table_findings.h"

namespace repair {

// What a lock file records, its texts in UTF-8 (engine/lock_file.h).
struct LockFacts {
    paradox::LockKind kind = paradox::LockKind::ParadoxLck;
    std::uint64_t size = 0;
    bool layoutKnown = false;
    std::string netDir;                // PDOXUSRS.LCK
    std::optional<std::string> stamp;  // PDOXUSRS.LCK and PDOXUSRS.NET, as hexadecimal digits
    std::vector<std::string> tables;   // PDOXUSRS.LCK
    std::vector<std::string> users;    // PDOXUSRS.NET
    bool operator==(const LockFacts&) const = default;
};

// The facts of `file`, its texts taken from the code page `toUtf8` converts.
template <class ToUtf8>
LockFacts LockFactsOf(const paradox::LockFile& file, ToUtf8&& toUtf8) {
    LockFacts facts;
    facts.kind = file.kind;
    facts.size = file.size;
    facts.layoutKnown = file.layoutKnown;
    facts.netDir = toUtf8(file.netDir);
    if (file.stamp) {
        facts.stamp = paradox::stampText(*file.stamp);
    }
    for (const std::string& table : file.tables) {
        facts.tables.push_back(toUtf8(table));
    }
    for (const std::string& user : file.users) {
        facts.users.push_back(toUtf8(user));
    }
    return facts;
}

// What the file records, in one line: "net directory P:\, stamp 4617ef03, tables PARADOX, DEL1" for a
// PDOXUSRS.LCK, "stamp 0a2c5e02, users KOFIX" for a PDOXUSRS.NET, and for a file of another size or
// shape that its layout is unknown.
std::string LockSummary(const LockFacts& facts);

// The findings of the folder's PDOXUSRS.LCK `usersLck` (its net directory in UTF-8: `netDir`) beside its
// PDOXUSRS.NET `usersNet` (nullopt when the folder has none): lock-foreign-net when the engine would
// refuse the folder for their stamps (paradox::lockForeignNet).
std::vector<Finding> LockFindingsOf(const paradox::LockFile& usersLck,
                                    const std::string& netDir,
                                    const std::optional<paradox::LockFile>& usersNet);

}  // namespace repair
