// The owner of a file's handle: it closes what it owns exactly once, on its end or on reset, hands a
// handle on by move without closing it, and closes nothing it gave up.
#include "base/file_handle.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using paradox::FileHandle;

static_assert(!std::is_copy_constructible_v<FileHandle> && !std::is_copy_assignable_v<FileHandle>);
static_assert(std::is_nothrow_move_constructible_v<FileHandle> &&
              std::is_nothrow_move_assignable_v<FileHandle>);

// A handle the system just opened, for reading the null device.
FileHandle::Native OpenSomething() {
#ifdef _WIN32
    const HANDLE handle = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return reinterpret_cast<FileHandle::Native>(handle);
#else
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
}

// Whether `handle` is still open in this process.
bool IsOpen(FileHandle::Native handle) {
#ifdef _WIN32
    DWORD flags = 0;
    return ::GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != 0;
#else
    return ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
#endif
}

void CloseByHand(FileHandle::Native handle) {
#ifdef _WIN32
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
    ::close(static_cast<int>(handle));
#endif
}

TEST(FileHandleTest, ClosesWhatItOwnsOnceAndNothingItGaveUp) {
    const FileHandle::Native first = OpenSomething();
    ASSERT_NE(first, FileHandle::kNone);
    FileHandle::Native kept = FileHandle::kNone;
    {
        FileHandle owner(first);
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), first);

        // A move hands the handle on; the one moved from is empty and closes nothing.
        FileHandle moved(std::move(owner));
        EXPECT_FALSE(owner);  // NOLINT(bugprone-use-after-move): the state after a move is the point
        EXPECT_EQ(moved.get(), first);
        EXPECT_TRUE(IsOpen(first));

        // Assigning another closes the one held before.
        const FileHandle::Native second = OpenSomething();
        ASSERT_NE(second, FileHandle::kNone);
        moved = FileHandle(second);
        EXPECT_FALSE(IsOpen(first));
        EXPECT_TRUE(IsOpen(second));

        // Given up, the handle stays open: its new owner closes it.
        kept = moved.release();
        EXPECT_EQ(kept, second);
        EXPECT_FALSE(moved);
    }
    EXPECT_TRUE(IsOpen(kept));
    CloseByHand(kept);

    {
        const FileHandle owner(OpenSomething());
        kept = owner.get();
        ASSERT_TRUE(IsOpen(kept));
    }
    EXPECT_FALSE(IsOpen(kept));

    // An empty owner closes nothing, also on reset.
    FileHandle empty;
    EXPECT_FALSE(empty);
    empty.reset();
    EXPECT_EQ(empty.get(), FileHandle::kNone);
}

}  // namespace
