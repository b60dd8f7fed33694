// The helper thread: a posted job runs beside the caller and is done when wait() returns, jobs run
// one after another on the same thread, and a job's exception reaches the caller.
#include "base/helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

std::unique_ptr<paradox::HelperThread> startOrExplain() {
    auto helper = paradox::HelperThread::start();
    if (helper == nullptr) {
        // Null only where there is no second processor to run it.
        EXPECT_LT(std::thread::hardware_concurrency(), 2u);
    }
    return helper;
}

TEST(HelperThread, RunsEachJobOnItsThreadWhileTheCallerGoesOn) {
    const auto helper = startOrExplain();
    if (helper == nullptr) {
        return;
    }
    std::thread::id ranOn;
    std::atomic<bool> release{false};
    int runs = 0;
    const std::function<void()> job = [&] {
        ranOn = std::this_thread::get_id();
        while (!release.load()) {
            std::this_thread::yield();
        }
        ++runs;
    };
    helper->post(job);
    // The job waits for the caller, so post() returned before it ended (or this test never ends).
    EXPECT_EQ(runs, 0);
    release = true;
    helper->wait();
    EXPECT_EQ(runs, 1);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    const std::thread::id first = ranOn;
    helper->post(job);
    helper->wait();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ranOn, first) << "one thread for every job";
    helper->wait();  // none running: returns at once
}

TEST(HelperThread, AJobsExceptionIsThrownByWaitOnce) {
    const auto helper = startOrExplain();
    if (helper == nullptr) {
        return;
    }
    const std::function<void()> failing = [] { throw std::runtime_error("no room"); };
    helper->post(failing);
    EXPECT_THROW(helper->wait(), std::runtime_error);
    helper->wait();  // the failure was handed on: nothing is thrown again
    int runs = 0;
    const std::function<void()> counting = [&] { ++runs; };
    helper->post(counting);
    helper->wait();
    EXPECT_EQ(runs, 1) << "the thread goes on after a job failed";
}

}  // namespace
