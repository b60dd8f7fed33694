// The system calls a TFileStream makes on its open file, gathered in one table (a CallSeam) so that
// tests can make a move, a read, a write or the size fail. The program never changes the table: it
// always calls the system.
#pragma once

#include <windows.h>

#include "call_seam.h"

namespace vcl {

struct TFileStreamCalls {
    decltype(&::SetFilePointer) setFilePointer;
    decltype(&::ReadFile) readFile;
    decltype(&::WriteFile) writeFile;
    decltype(&::GetFileSizeEx) getFileSizeEx;
};

inline constexpr TFileStreamCalls kSystemFileStreamCalls = {
    .setFilePointer = &::SetFilePointer,
    .readFile = &::ReadFile,
    .writeFile = &::WriteFile,
    .getFileSizeEx = &::GetFileSizeEx,
};

using FileStreamSeam = CallSeam<TFileStreamCalls, kSystemFileStreamCalls>;

// The table in force: the system's own calls unless a ScopedFileStreamCalls is alive.
inline const TFileStreamCalls& FileStreamCalls() noexcept {
    return FileStreamSeam::InForce();
}

// Puts a table in force for its lifetime (CallSeam::Scoped).
using ScopedFileStreamCalls = FileStreamSeam::Scoped;

}  // namespace vcl
