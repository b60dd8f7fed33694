/*
 * Repeats a read of a table until its outcome can be trusted, or gives up with a warning row.
 * SettledRead drives the caller's read function, judges each attempt by outcome, stability and
 * quiet time, and then returns through RowOf, returns ChangingResult or sleeps and tries again. It
 * blocks the calling thread meanwhile.
 */
#include "settled_read.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace repair {

namespace {

using Clock = std::chrono::steady_clock;

// What a trusted read gives the row.
TableResult RowOf(const ReadAttempt& read) {
    // An attempt without a result must carry an exception: rethrowing a null pointer is undefined.
    if (!read.result) {
        std::rethrow_exception(read.error);
    }
    return *read.result;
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
    std::chrono::milliseconds backoff = rules.firstPause;
    for (int reads = 1;; ++reads) {
        const Clock::time_point began = Clock::now();
        const ReadAttempt attempt = read();
        const bool nothingToReport = attempt.result && attempt.result->outcome == Outcome::Ok;
        const bool atRest = attempt.stable && attempt.quietNs && *attempt.quietNs >= rules.quiet.count();
        if (nothingToReport || atRest) {
            return RowOf(attempt);
        }
        const Clock::duration spent = Clock::now() - start;
        // Both limits must be reached, so slow reads that use up the budget still get minReads
        // attempts.
        if (reads >= rules.minReads && spent >= rules.budget) {
            return ChangingResult();
        }
        // A file that held still during the read is read again once it has been at rest long enough;
        // one that changed, after a short pause that grows.
        Clock::duration pause = backoff;
        if (attempt.stable && attempt.quietNs) {
            // The quiet time was measured when the read began, so the read's own duration counts
            // towards the wait. With a quiet of 2 s, a last write 0.5 s before the read and a read
            // of 0.1 s, the pause is 1.5 - 0.1 + 0.01 = 1.41 s. A long read can make it negative;
            // the clamp below catches that.
            pause = std::chrono::nanoseconds(rules.quiet.count() - *attempt.quietNs) -
                    (Clock::now() - began) + std::chrono::milliseconds(10);
        } else {
            backoff = std::min(backoff * 2, rules.maxPause);
        }
        const Clock::duration left = rules.budget > spent ? rules.budget - spent : Clock::duration::zero();
        // The upper bound is raised to 1 ms too, since clamp needs its low bound not to exceed its
        // high one even when no budget is left.
        std::this_thread::sleep_for(
            std::clamp(pause, Clock::duration(std::chrono::milliseconds(1)),
                       std::max(left, Clock::duration(std::chrono::milliseconds(1)))));
    }
}

}  // namespace repair
