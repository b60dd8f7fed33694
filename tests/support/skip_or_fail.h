// Skipping a test for lack of something this machine may not have: the corpus of real tables beside
// the repository, a Wine prefix, a display. A developer's run skips such a test; CI sets
// TAVREL_NO_SKIP=1, under which it fails instead, so that a test that did not run cannot pass unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tavrel_test {

// True under TAVREL_NO_SKIP=1.
inline bool skipsForbidden() {
    const char* value = std::getenv("TAVREL_NO_SKIP");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace tavrel_test

// Skips the current test with `reason` (a streamable text), or fails it under TAVREL_NO_SKIP=1. Like
// GTEST_SKIP and FAIL, it returns from the function it is used in.
#define TAVREL_SKIP_OR_FAIL(reason)                                              \
    do {                                                                         \
        if (tavrel_test::skipsForbidden()) {                                     \
            FAIL() << reason << " (TAVREL_NO_SKIP=1: a skip is a failure here)"; \
        }                                                                        \
        GTEST_SKIP() << reason;                                                  \
    } while (false)
