// The scope guard: its action runs once, at the end of its scope, however the scope is left.
#include "base/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

namespace {

TEST(ScopeExit, RunsOnceWhenItsScopeEndsNormallyOrByAnException) {
    int runs = 0;
    {
        const paradox::ScopeExit guard([&] { ++runs; });
        EXPECT_EQ(runs, 0) << "not before the scope ends";
    }
    EXPECT_EQ(runs, 1);
    try {
        const paradox::ScopeExit guard([&] { ++runs; });
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(runs, 2) << "ran while the exception passed";
    }
    EXPECT_EQ(runs, 2);
}

using Action = decltype([] {});
static_assert(!std::is_copy_constructible_v<paradox::ScopeExit<Action>>);
static_assert(!std::is_move_constructible_v<paradox::ScopeExit<Action>>);

}  // namespace
