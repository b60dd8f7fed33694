// Reading a table that an application may be writing meanwhile. A read-only check runs while the
// application inserts: an insert writes the record, its block's header, the table header's record count
// and the counter, in some order and not all at once, and a writer may be held up between two of its
// writes for a while (a busy machine, a slow network). So one read may see a record whose counter is not
// raised yet, or a chain that leads into a block the file did not have when the read began. Such a read
// must not be reported as a fault of the table.
//
// A read that finds nothing to report is taken as it is (it raises no alarm; at worst it misses a fault
// that the next check finds). A finding or an error is taken only from a read of a table at rest: one whose
// state (engine table.h: the fixed header, the file's size and time of last write) held from the read's start
// to its end, and whose file had not been written for SettleRules::quiet when the read began. Until then the
// table is read again, after a pause that lasts until the file would be at rest; a table that does not come
// to rest within the budget gets a row that says so.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "engine/table.h"
#include "folder_scan.h"

namespace repair {

// The finding of a table that changed during every read.
inline constexpr const char* kChangingCode = "changing";
inline constexpr const char* kChangingText =
    "the table changed while it was read; check it again when the application is idle";

// What one read of a table came to.
struct ReadAttempt {
    // The row the read gives: the figures, findings and outcome. Empty when the read failed.
    std::optional<TableResult> result;
    std::exception_ptr error;  // when the read failed: what it raised
    // The state held from the read's start to its end (for a failed open: the file could be looked at).
    bool stable = false;
    // How long before the read began the file was last written; nullopt when that is not known.
    std::optional<std::int64_t> quietNs;
};

// Reads with `read` until a read can be trusted and returns what it showed: the first read with
// nothing to report (outcome Ok), or the first stable read of a file at rest. A trusted failure is
// raised again, as the read raised it. When no read can be trusted within the rules (and at least
// minReads were made), the row is a WARNING with the finding `changing` and no figures.
TableResult SettledRead(const std::function<ReadAttempt()>& read, const SettleRules& rules = {});

// The row of a table that changed during every read.
TableResult ChangingResult();

}  // namespace repair
