// A second thread that runs one job at a time beside the caller's: for work that splits into two
// independent halves, each bound by the misses one core can have outstanding at once.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace paradox {

class HelperThread {
  public:
    // Null where the machine has one processor only, or no thread can be started: the caller then
    // does all the work itself.
    static std::unique_ptr<HelperThread> start();
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Runs `theirs` on the helper thread and `mine` on the caller's, and returns when both have ended.
    // An exception of either is thrown on here (the caller's first), after both have ended.
    void both(const std::function<void()>& mine, const std::function<void()>& theirs);

  private:
    HelperThread();
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;  // set by both(), cleared by the helper when done
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: started once the members it uses are made
};

}  // namespace paradox
