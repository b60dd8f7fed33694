// The handle owners: one owner per handle, released exactly once.
#include "vcl/data/handles.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "file_bytes.h"
#include "test_env.h"

namespace {

// Checked while compiling: a copy would make two owners that both release the same handle.
static_assert(!std::is_copy_constructible_v<vcl::UniqueFileHandle>);
static_assert(!std::is_copy_assignable_v<vcl::UniqueFileHandle>);
// A move that cannot throw never leaves a handle half handed over, and lets standard containers
// move the owners when they grow.
static_assert(std::is_nothrow_move_constructible_v<vcl::UniqueFileHandle>);
static_assert(std::is_nothrow_move_assignable_v<vcl::UniqueFileHandle>);
static_assert(!std::is_copy_constructible_v<vcl::UniqueFindHandle>);
static_assert(!std::is_copy_constructible_v<vcl::UniqueKernelHandle>);
static_assert(!std::is_copy_constructible_v<vcl::UniqueLocalMemory>);

// The tests watch the owners from outside: whether a handle is still open is read from whether the
// file can be opened exclusively.
class HandlesTest : public testing::Test {
  protected:
    void SetUp() override { win_test::writeFile(path, win_test::Bytes(10, 0)); }

    // An exclusive open: it works only while no other handle to the file is open.
    vcl::UniqueFileHandle openExclusive() const {
        return vcl::UniqueFileHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // The probe is a temporary owner, so it closes its own handle before the result is used and
    // does not block the next probe.
    bool fileIsFree() const { return static_cast<bool>(openExclusive()); }

    // Has to stay above path, whose initializer uses it; members are initialized in the order of
    // their declaration.
    tavrel_test::TempDir dir;
    std::string path = dir.file("h.db");
};

TEST_F(HandlesTest, EmptyIsTheKindsOwnFailureValue) {
    EXPECT_FALSE(vcl::UniqueFileHandle());
    // The empty value follows what the system calls return on failure: CreateFileA and
    // FindFirstFileA give INVALID_HANDLE_VALUE, while calls such as CreateEventA give null.
    EXPECT_EQ(vcl::UniqueFileHandle().get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(vcl::UniqueFindHandle().get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(vcl::UniqueKernelHandle().get(), nullptr);
    // A failed CreateFileA gives an empty owner that releases nothing.
    const vcl::UniqueFileHandle failed(::CreateFileA(dir.file("missing").c_str(), GENERIC_READ, 0, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(failed);
}

TEST_F(HandlesTest, TheOwnerClosesTheFileWhenItGoes) {
    {
        const auto held = openExclusive();
        ASSERT_TRUE(held);
        EXPECT_FALSE(fileIsFree());
    }
    EXPECT_TRUE(fileIsFree());
}

TEST_F(HandlesTest, MovingHandsOverWithoutClosing) {
    // Declared outside the block, so that it outlives the source. The file still being held after
    // the block shows that the source's end closed nothing.
    vcl::UniqueFileHandle target;
    {
        auto source = openExclusive();
        ASSERT_TRUE(source);
        target = std::move(source);
        EXPECT_FALSE(source);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    }
    EXPECT_FALSE(fileIsFree());
    target.reset();
    EXPECT_TRUE(fileIsFree());
}

TEST_F(HandlesTest, MoveAssignmentClosesWhatTheTargetHeld) {
    auto target = openExclusive();
    ASSERT_TRUE(target);
    const std::string other = dir.file("other.db");
    win_test::writeFile(other, win_test::Bytes(1, 0));
    // The target now holds a handle to the other file, so the first file can be free only if the
    // assignment closed the old handle.
    target = vcl::UniqueFileHandle(::CreateFileA(other.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(fileIsFree());
}

TEST_F(HandlesTest, ReleaseGivesUpOwnership) {
    HANDLE raw = INVALID_HANDLE_VALUE;
    {
        auto owner = openExclusive();
        // From here on nothing closes the handle by itself, so the test has to close it by hand
        // below.
        raw = owner.release();
        EXPECT_FALSE(owner);
    }
    EXPECT_FALSE(fileIsFree());
    ::CloseHandle(raw);
    EXPECT_TRUE(fileIsFree());
}

TEST_F(HandlesTest, TheFindOwnerEndsTheListing) {
    WIN32_FIND_DATAA entry{};
    vcl::UniqueFindHandle listing(::FindFirstFileA((dir.path().string() + "\\*").c_str(), &entry));
    ASSERT_TRUE(listing);
    // Kept aside because reset empties the owner, and the old value is needed to ask the system
    // about it.
    const HANDLE raw = listing.get();
    listing.reset();
    // The listing is gone: the system no longer knows the handle.
    EXPECT_FALSE(::FindNextFileA(raw, &entry));
}

}  // namespace
