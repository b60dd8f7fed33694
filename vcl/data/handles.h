// Owners of Win32 handles: one move-only type per kind of handle, each knowing its own empty value
// and the call that releases it. The destructor releases and never throws; copies are deleted so a
// handle has exactly one owner.
#pragma once

#include <windows.h>

#include <utility>

namespace vcl {

// `Traits` gives the handle type, its empty value (`Empty()`) and its release call (`Close(h)`).
template <typename Traits>
class UniqueResource {
  public:
    using Handle = typename Traits::Handle;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Handle handle) noexcept : handle_(handle) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::Empty(); }

    // Gives up ownership without releasing.
    Handle release() noexcept { return std::exchange(handle_, Traits::Empty()); }

    // Releases the current handle (if any) and takes `handle`.
    void reset(Handle handle = Traits::Empty()) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Traits::Empty()) {
            Traits::Close(old);
        }
    }

  private:
    Handle handle_ = Traits::Empty();
};

// A file opened with CreateFileA: empty is INVALID_HANDLE_VALUE (CreateFileA's failure value).
struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { ::CloseHandle(h); }
};
using UniqueFileHandle = UniqueResource<FileHandleTraits>;

// A directory listing from FindFirstFileA: empty is INVALID_HANDLE_VALUE, released by FindClose
// (CloseHandle would be wrong for it).
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { ::FindClose(h); }
};
using UniqueFindHandle = UniqueResource<FindHandleTraits>;

// A kernel object whose creation call fails with NULL (events, processes, threads, mutexes).
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::CloseHandle(h); }
};
using UniqueKernelHandle = UniqueResource<KernelHandleTraits>;

// A buffer the system allocated with LocalAlloc on our behalf (FormatMessageA with
// FORMAT_MESSAGE_ALLOCATE_BUFFER), released with LocalFree.
struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::LocalFree(h); }
};
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits>;

}  // namespace vcl
