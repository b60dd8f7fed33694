// The owner of an open file's handle: a POSIX descriptor or a Win32 HANDLE, closed by the system's
// own call (file_handle_posix.cpp: close; file_handle_win.cpp: CloseHandle) when its owner goes.
#pragma once

#include <cstdint>
#include <utility>

namespace paradox {

// Move-only, so that a handle has exactly one owner, which closes it once on every way out (an error
// path or an exception too). The handle is held as an integer so that this header needs no
// <windows.h>; -1 means none on both systems: an unopened descriptor, and INVALID_HANDLE_VALUE, what
// CreateFileA returns when it fails.
class FileHandle {
  public:
    using Native = std::intptr_t;
    static constexpr Native kNone = -1;

    FileHandle() noexcept = default;
    explicit FileHandle(Native handle) noexcept : handle_(handle) {}
    ~FileHandle() { reset(); }

    FileHandle(FileHandle&& other) noexcept : handle_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    Native get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != kNone; }

    // Gives up ownership without closing.
    Native release() noexcept { return std::exchange(handle_, kNone); }

    // Closes the current handle (if any) and takes `handle`.
    void reset(Native handle = kNone) noexcept {
        const Native old = std::exchange(handle_, handle);
        if (old != kNone) {
            Close(old);
        }
    }

  private:
    // The system's close call for a handle this type owns; never throws.
    static void Close(Native handle) noexcept;

    Native handle_ = kNone;
};

}  // namespace paradox
