/*
 * Passes one job at a time to a second thread through a mutex-guarded pointer: post() sets it,
 * serve() runs the job and clears it, and wait() blocks until then.
 */
#include "base/helper_thread.h"

#include <system_error>
#include <utility>

namespace paradox {

std::unique_ptr<HelperThread> HelperThread::start() {
    // The count is 0 where the system cannot tell it, which also means no helper.
    if (std::thread::hardware_concurrency() < 2) {
        return nullptr;
    }
    try {
        return std::unique_ptr<HelperThread>(new HelperThread());
    } catch (const std::system_error&) {
        return nullptr;  // no thread to be had: the work is done on one
    }
}

HelperThread::HelperThread() : thread_([this] { serve(); }) {}

// A job still posted runs to its end before the join returns; an exception from it is dropped.
HelperThread::~HelperThread() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HelperThread::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || job_ != nullptr; });
        if (job_ == nullptr) {
            return;  // stop_, with no job left
        }
        const std::function<void()>& job = *job_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Stored under the same lock that clears job_, so wait() cannot see the job ended without
        // its failure.
        failure_ = failure;
        job_ = nullptr;
        changed_.notify_all();
    }
}

void HelperThread::post(const std::function<void()>& job) {
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        failure_ = nullptr;
    }
    changed_.notify_all();
}

void HelperThread::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return job_ == nullptr; });
    // Taken out, so that a second wait() does not throw it again.
    const std::exception_ptr failure = std::exchange(failure_, nullptr);
    lock.unlock();
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
}

}  // namespace paradox
