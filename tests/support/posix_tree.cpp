// POSIX test helpers: folder chains past PATH_MAX, a lowered descriptor limit, pipes that must not wait.
#include "posix_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrel_test {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The names in the open folder `folder` other than "." and "..".
std::vector<std::string> namesIn(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    std::vector<std::string> names;
    if (entries == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(entries);
    return names;
}

}  // namespace

FolderChain::FolderChain(const std::string& base, const std::string& name, int levels)
    : name_(name), levels_(0), deepest_(base) {
    folder_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        fail("cannot open " + base);
    }
    for (int level = 0; level < levels; ++level) {
        if (::mkdirat(folder_, name.c_str(), 0700) != 0) {
            fail("cannot make level " + std::to_string(level + 1));
        }
        const int next = ::openat(folder_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
            fail("cannot open level " + std::to_string(level + 1));
        }
        ::close(folder_);
        folder_ = next;
        ++levels_;
        deepest_ += "/" + name;
    }
}

FolderChain::~FolderChain() {
    // From the bottom up, each folder emptied of its files and links, then removed from its parent.
    int folder = folder_;
    for (int level = levels_; level > 0 && folder >= 0; --level) {
        for (const std::string& entry : namesIn(folder)) {
            ::unlinkat(folder, entry.c_str(), 0);
        }
        const int parent = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        if (parent >= 0) {
            ::unlinkat(parent, name_.c_str(), AT_REMOVEDIR);
        }
        folder = parent;
    }
    if (folder >= 0) {
        ::close(folder);
    }
}

void FolderChain::writeFile(const std::string& name, const Bytes& bytes) const {
    const int file = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        fail("cannot make " + name);
    }
    const ssize_t written = ::write(file, bytes.data(), bytes.size());
    ::close(file);
    if (written != static_cast<ssize_t>(bytes.size())) {
        fail("cannot write " + name);
    }
}

void FolderChain::link(const std::string& target, const std::string& name) const {
    if (::symlinkat(target.c_str(), folder_, name.c_str()) != 0) {
        fail("cannot link " + name);
    }
}

ScopedDescriptorLimit::ScopedDescriptorLimit(rlim_t limit) {
    if (::getrlimit(RLIMIT_NOFILE, &previous_) != 0) {
        fail("getrlimit");
    }
    rlimit lowered = previous_;
    lowered.rlim_cur = limit;
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
        fail("setrlimit");
    }
}

ScopedDescriptorLimit::~ScopedDescriptorLimit() {
    ::setrlimit(RLIMIT_NOFILE, &previous_);
}

bool returnsPromptly(const std::string& fifo,
                     const std::function<void()>& open,
                     std::chrono::milliseconds limit) {
    std::future<void> finished = std::async(std::launch::async, open);
    if (finished.wait_for(limit) == std::future_status::ready) {
        finished.get();
        return true;
    }
    // Waiting on the pipe: a reader and writer at once (O_RDWR never waits on Linux) lets its open
    // return, and its end then lets a read that follows see the end of the file.
    for (int round = 0; round < 100; ++round) {
        const int both = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (both >= 0) {
            ::close(both);
        }
        if (finished.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) {
            try {
                finished.get();
            } catch (...) {
                // Whatever it raised once released: the test fails for the wait alone.
            }
            return false;
        }
    }
    std::fprintf(stderr, "the open of %s never returned\n", fifo.c_str());
    std::abort();
}

}  // namespace tavrel_test
