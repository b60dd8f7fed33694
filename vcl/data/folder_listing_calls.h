// The system calls a folder listing makes, gathered in one table (a CallSeam) so that tests can make a
// listing fail. The program never changes the table: it always calls the system.
#pragma once

#include <windows.h>

#include "call_seam.h"

namespace vcl {

struct TFolderListingCalls {
    decltype(&::FindFirstFileW) findFirstFile;
    decltype(&::FindNextFileW) findNextFile;
};

inline constexpr TFolderListingCalls kSystemFolderListingCalls = {
    .findFirstFile = &::FindFirstFileW,
    .findNextFile = &::FindNextFileW,
};

using FolderListingSeam = CallSeam<TFolderListingCalls, kSystemFolderListingCalls>;

// The table in force: the system's own calls unless a ScopedFolderListingCalls is alive.
inline const TFolderListingCalls& FolderListingCalls() noexcept {
    return FolderListingSeam::InForce();
}

// Puts a table in force for its lifetime (CallSeam::Scoped).
using ScopedFolderListingCalls = FolderListingSeam::Scoped;

}  // namespace vcl
