// POSIX test helpers for what a pass meets on a file server: folder trees deeper than PATH_MAX, a
// lowered limit of open descriptors, and pipes put where tables were (native builds only).
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <string>

#include "file_io.h"

namespace tavrel_test {

// `levels` folders named `name`, each inside the one before, in the folder `base`: made one level at a
// time by descriptor, so that the chain may go past PATH_MAX. Files are put into its deepest folder the
// same way. The chain goes with everything in it when the object goes.
class FolderChain {
  public:
    FolderChain(const std::string& base, const std::string& name, int levels);
    ~FolderChain();
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    // The deepest folder's path.
    const std::string& deepest() const noexcept { return deepest_; }
    // A file of `bytes` named `name` in the deepest folder.
    void writeFile(const std::string& name, const Bytes& bytes) const;
    // A symbolic link named `name` in the deepest folder, to `target`.
    void link(const std::string& target, const std::string& name) const;

  private:
    std::string name_;
    int levels_;
    std::string deepest_;
    int folder_ = -1;  // the deepest folder, open
};

// Lowers this process's limit of open descriptors to `limit` (children started meanwhile inherit it)
// and restores it when it goes.
class ScopedDescriptorLimit {
  public:
    explicit ScopedDescriptorLimit(rlim_t limit);
    ~ScopedDescriptorLimit();
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

  private:
    rlimit previous_{};
};

// Runs `open` (which opens the pipe `fifo` somewhere inside) and returns true when it returned within
// `limit`. An open that waits for a writer meanwhile is released by opening the pipe for writing, so
// that a regression fails the test instead of hanging it.
bool returnsPromptly(const std::string& fifo,
                     const std::function<void()>& open,
                     std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace tavrel_test
