// The system calls a TFileStream makes on its open file, gathered in one table so that tests can make
// a move, a read, a write or the size fail. The program never changes the table: it always calls the system.
#pragma once

#include <windows.h>

namespace vcl {

struct TFileStreamCalls {
    decltype(&::SetFilePointer) setFilePointer;
    decltype(&::ReadFile) readFile;
    decltype(&::WriteFile) writeFile;
    decltype(&::GetFileSizeEx) getFileSizeEx;
};

// The table in force: the system's own calls unless a ScopedFileStreamCalls is alive.
const TFileStreamCalls& FileStreamCalls() noexcept;

// Puts `calls` in force for its lifetime and restores the table before it on destruction. Single
// thread only, nested in stack order, as tests use it.
class ScopedFileStreamCalls {
  public:
    explicit ScopedFileStreamCalls(const TFileStreamCalls& calls) noexcept;
    ~ScopedFileStreamCalls();
    ScopedFileStreamCalls(const ScopedFileStreamCalls&) = delete;
    ScopedFileStreamCalls& operator=(const ScopedFileStreamCalls&) = delete;

  private:
    TFileStreamCalls calls_;
    const TFileStreamCalls* previous_;
};

}  // namespace vcl
