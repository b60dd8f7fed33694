// The system calls a folder listing makes, gathered in one table so that tests can make a listing
// fail. The program never changes the table: it always calls the system.
#pragma once

#include <windows.h>

namespace vcl {

struct TFolderListingCalls {
    decltype(&::FindFirstFileW) findFirstFile;
    decltype(&::FindNextFileW) findNextFile;
};

// The table in force: the system's own calls unless a ScopedFolderListingCalls is alive.
const TFolderListingCalls& FolderListingCalls() noexcept;

// Puts `calls` in force for its lifetime and restores the table before it on destruction. Single
// thread only, nested in stack order, as tests use it.
class ScopedFolderListingCalls {
  public:
    explicit ScopedFolderListingCalls(const TFolderListingCalls& calls) noexcept;
    ~ScopedFolderListingCalls();
    ScopedFolderListingCalls(const ScopedFolderListingCalls&) = delete;
    ScopedFolderListingCalls& operator=(const ScopedFolderListingCalls&) = delete;

  private:
    TFolderListingCalls calls_;
    const TFolderListingCalls* previous_;
};

}  // namespace vcl
