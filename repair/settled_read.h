// Reading a table that an application may be writing meanwhile. A read-only check runs while the
// application inserts: an insert writes the record, its block's header, the table header's record count
// and the counter, in some order and not all at once, so one read may see a record whose counter is not
// raised yet, or a chain that leads into a block the file did not have when the read began. Such a read
// must not be reported as a fault of the table. A read counts only when the table's state (engine
// table.h: the fixed header, the file's size and time of last write) was the same at its start and its
// end; a read with something to report counts only when the file had been quiet for a while before it,
// or when a second read after a pause finds the same state and the same thing. A table that never holds
// still that long gets a row that says so.
#pragma once

#include <exception>
#include <functional>

#include "engine/table.h"
#include "folder_scan.h"

namespace repair {

// The finding of a table that changed during every read.
inline constexpr const char* kChangingCode = "changing";
inline constexpr const char* kChangingText =
    "the table changed while it was read; check it again when the application is idle";

// What one read of a table came to.
struct ReadAttempt {
    enum class Kind {
        Read,     // the state held from start to end: `result` is what the table showed
        Failed,   // the table could not be read, and no write was seen: `error` says why
        Changed,  // another program wrote the file during the read: nothing it saw counts
    };
    Kind kind = Kind::Changed;
    TableResult result;           // Read: the figures, findings and outcome
    std::exception_ptr error;     // Failed: what the read raised
    std::string errorText;        // Failed: its text, to compare two reads' errors
    paradox::TableState state{};  // Read: the state the read saw (Failed after the open: the state at open)
    bool hasState = false;
    bool quiet = false;  // the file had not been written for SettleRules::quiet before the read began
};

// Reads with `read` until a read can be trusted and returns what it showed: the first Read with
// nothing to report (outcome Ok), a Read from a quiet file, or a Read or Failed that the next read
// after a pause repeats exactly (same state and same result, or the same error). A confirmed failure is
// raised again, as the read raised it. When no read can be trusted within the rules, the row is a
// WARNING with the finding `changing` and no figures.
TableResult SettledRead(const std::function<ReadAttempt()>& read, const SettleRules& rules = {});

// The row of a table that changed during every read.
TableResult ChangingResult();

}  // namespace repair
