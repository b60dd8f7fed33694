// A second thread that runs one job at a time beside the caller's: for work that splits into two
// independent shares, so that the caller can go on with its own share, or with other work, meanwhile.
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

    // Starts `job` on the helper thread and returns at once; `job` must stay as it is until wait().
    // The job before it must have been waited for.
    void post(const std::function<void()>& job);
    // Returns when the job posted last has ended (at once when none runs), throwing on its exception.
    void wait();

  private:
    HelperThread();
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;  // set by post(), cleared by the helper when done
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: started once the members it uses are made
};

}  // namespace paradox
