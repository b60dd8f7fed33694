#include "settled_read.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace repair {

namespace {

using Clock = std::chrono::steady_clock;

// Two reads that saw the same thing: for a Read the same state and the same row; for a Failed the
// same error.
bool SameRead(const ReadAttempt& first, const ReadAttempt& second) {
    if (first.kind != second.kind) {
        return false;
    }
    if (first.kind == ReadAttempt::Kind::Failed) {
        return first.errorText == second.errorText && first.hasState == second.hasState &&
               (!first.hasState || first.state == second.state);
    }
    const TableResult& a = first.result;
    const TableResult& b = second.result;
    return first.state == second.state && a.outcome == b.outcome && a.counter == b.counter &&
           a.highest == b.highest && a.findings == b.findings;
}

// What a trusted read gives the row.
TableResult RowOf(const ReadAttempt& read) {
    if (read.kind == ReadAttempt::Kind::Failed) {
        std::rethrow_exception(read.error);
    }
    return read.result;
}

}  // namespace

TableResult ChangingResult() {
    TableResult result;
    result.outcome = Outcome::Warning;
    result.message = kChangingText;
    result.findings.push_back({kChangingCode, kChangingText, {}});
    return result;
}

TableResult SettledRead(const std::function<ReadAttempt()>& read, const SettleRules& rules) {
    const Clock::time_point start = Clock::now();
    std::optional<ReadAttempt> previous;
    std::chrono::milliseconds pause = rules.firstPause;
    for (int reads = 1;; ++reads) {
        ReadAttempt attempt = read();
        switch (attempt.kind) {
            case ReadAttempt::Kind::Read:
                // Nothing to report needs no second look; nor does a file that was at rest.
                if (attempt.result.outcome == Outcome::Ok || attempt.quiet) {
                    return attempt.result;
                }
                [[fallthrough]];
            case ReadAttempt::Kind::Failed:
                if (previous && SameRead(*previous, attempt)) {
                    return RowOf(attempt);
                }
                previous = std::move(attempt);
                break;
            case ReadAttempt::Kind::Changed:
                previous.reset();
                break;
        }
        if (reads >= rules.minReads && Clock::now() - start >= rules.budget) {
            return ChangingResult();
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, rules.maxPause);
    }
}

}  // namespace repair
