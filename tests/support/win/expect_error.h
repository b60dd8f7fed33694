// Checks the type and the text of an exception in one step.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace win_test {

// Runs `call` and returns the message of the `E` it raises; records a failure (and returns "") when
// it raises nothing. An exception of another type passes on and fails the test.
template <typename E, typename Call>
std::string messageOf(Call&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.what();
    }
    ADD_FAILURE() << "expected an exception, none was raised";
    return {};
}

}  // namespace win_test
