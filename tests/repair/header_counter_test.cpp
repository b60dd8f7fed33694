// The counter's four bytes at offset 73: how they are read and written, and what the sharing and
// the attributes of the file do to that.
#include "repair/header_counter.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "expect_error.h"
#include "file_bytes.h"
#include "file_call_faults.h"
#include "other_process.h"
#include "system_texts.h"
#include "test_env.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/handles.h"

namespace {

using repair::CounterWrite;
using repair::ReadAutoIncCounter;
using repair::WriteAutoIncCounter;
using win_test::Bytes;

// Each test gets a new fixture object and so its own temporary folder, which lets tests reuse file
// names freely. The pattern is the same throughout: build a header image in memory, store it, call
// the counter functions by path, then compare the result and often the whole file.
class HeaderCounterTest : public testing::Test {
  protected:
    // Loops call this repeatedly with the default name, so each round replaces the previous file.
    // A test that needs two files side by side passes a second name.
    std::string fileWith(const Bytes& bytes, const std::string& name = "t.db") const {
        const std::string path = dir.file(name);
        win_test::writeFile(path, bytes);
        return path;
    }
    tavrel_test::TempDir dir;
};

struct ReadCase {
    std::array<std::uint8_t, 4> bytes;  // at 73..76
    std::int32_t value;
};

TEST_F(HeaderCounterTest, ReadsTheFourBytesAt73AsSignedLittleEndian) {
    // First row worked through: 0x2C + 0x01 * 256 = 44 + 256 = 300. The last row has four
    // different bytes, so any swapped pair would show.
    const ReadCase cases[] = {
        {{0x2C, 0x01, 0x00, 0x00}, 300},     {{0xFF, 0xFF, 0xFF, 0xFF}, -1},  // the top bit makes it negative
        {{0x00, 0x00, 0x00, 0x80}, INT_MIN}, {{0xFF, 0xFF, 0xFF, 0x7F}, INT_MAX},
        {{0x00, 0x00, 0x00, 0x00}, 0},       {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.value);
        Bytes bytes = win_test::patternedHeader(2048, 0);
        // The bytes are copied in directly, so the expected byte order does not depend on how the
        // helper stores a counter.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + 73);
        EXPECT_EQ(ReadAutoIncCounter(fileWith(bytes)), c.value);
    }
}

TEST_F(HeaderCounterTest, NothingElseOfTheFileIsLookedAt) {
    // 77 bytes: the counter is the last four. No header check: the other bytes are anything.
    EXPECT_EQ(ReadAutoIncCounter(fileWith(win_test::patternedHeader(77, 1234567))), 1234567);
    // The write needs no more than these 77 bytes either; 5 is below 6, so it has something to
    // store.
    EXPECT_EQ(WriteAutoIncCounter(fileWith(win_test::patternedHeader(77, 5), "w.db"), 6),
              CounterWrite::Written);
}

TEST_F(HeaderCounterTest, AFileTooShortForTheCounterIsAReadError) {
    // 76 bytes cut off only the counter's last byte, 73 end exactly where it starts, and 0 is an
    // empty file. A partial counter must fail just like an absent one.
    for (const std::size_t size : {std::size_t{76}, std::size_t{73}, std::size_t{0}}) {
        SCOPED_TRACE(size);
        const std::string path = fileWith(win_test::patternedHeader(size, 0));
        EXPECT_EQ(win_test::messageOf<vcl::EReadError>([&] { ReadAutoIncCounter(path); }),
                  "Stream read error");
        // The write re-reads the counter first and fails the same way, without extending the file.
        EXPECT_EQ(win_test::messageOf<vcl::EReadError>([&] { WriteAutoIncCounter(path, 1); }),
                  "Stream read error");
        EXPECT_EQ(win_test::readFile(path), win_test::patternedHeader(size, 0));
    }
}

// A move that fails leaves the file position at 0: the read must not take bytes 0..3 for the counter.
TEST_F(HeaderCounterTest, AFailedMoveToTheCounterIsAReadError) {
    const std::string path = fileWith(win_test::patternedHeader(2048, 7));
    // Set up only once the file is in place, so that creating it is not disturbed.
    const win_test::FileCallFaults faults(1, win_test::FileCallFaults::Write::Normal);
    EXPECT_EQ(win_test::messageOf<vcl::EReadError>([&] { ReadAutoIncCounter(path); }), "Stream read error");
    // The file is long enough for the counter, so the error stems from the move, and a single move
    // shows that it is not retried.
    EXPECT_EQ(faults.Moves(), 1);
}

TEST_F(HeaderCounterTest, AMissingFileIsAnOpenErrorAndIsNotCreated) {
    const std::string path = dir.file("missing.db");
    const std::string expected = win_test::openErrorText(path, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { ReadAutoIncCounter(path); }), expected);
    EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { WriteAutoIncCounter(path, 1); }), expected);
    // Checked after the write attempt too: opening for writing must not create the table.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HeaderCounterTest, Writing300StoresItsFourBytesAndNothingElse) {
    // 299 is 2B 01 00 00 in the file and 300 is 2C 01 00 00, so only byte 73 really changes. Being
    // lower than 300, it also makes the write necessary.
    const Bytes before = win_test::patternedHeader(2048, 299);
    const std::string path = fileWith(before);
    EXPECT_EQ(WriteAutoIncCounter(path, 300), CounterWrite::Written);
    Bytes expected = before;
    expected[73] = 0x2C;
    expected[74] = 0x01;
    expected[75] = 0x00;
    expected[76] = 0x00;
    EXPECT_EQ(win_test::readFile(path), expected);  // same length, every other byte as it was
    EXPECT_EQ(ReadAutoIncCounter(path), 300);
}

struct WriteCase {
    std::int32_t stored;
    std::int32_t value;
    // Written means the file must then hold the new value; NotNeeded means it must be unchanged
    // byte for byte.
    CounterWrite result;
};

TEST_F(HeaderCounterTest, TheWriteOnlyEverRaisesTheCounter) {
    // The rows at the limits also rule out comparing by subtraction: INT_MIN - INT_MAX wraps to 1
    // in 32 bits, which would look like a raise.
    const WriteCase cases[] = {
        {299, 300, CounterWrite::Written},
        {-5, -1, CounterWrite::Written},  // signed: -5 < -1
        {INT_MIN, 0, CounterWrite::Written},
        {-1, 1, CounterWrite::Written},
        {300, 300, CounterWrite::NotNeeded},  // equal: sound already
        {500, 300, CounterWrite::NotNeeded},  // raised by someone since: never lowered
        {1, -1, CounterWrite::NotNeeded},     // signed: 1 > -1, although 0xFFFFFFFF > 1 unsigned
        {INT_MAX, INT_MIN, CounterWrite::NotNeeded},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.value);
        const Bytes before = win_test::patternedHeader(2048, c.stored);
        const std::string path = fileWith(before);
        EXPECT_EQ(WriteAutoIncCounter(path, c.value), c.result);
        const Bytes expected =
            c.result == CounterWrite::Written ? win_test::withCounter(before, c.value) : before;
        EXPECT_EQ(win_test::readFile(path), expected);
    }
}

TEST_F(HeaderCounterTest, TheFileIsClosedAfterEachCall) {
    const std::string path = fileWith(win_test::patternedHeader(100, 7));
    // Share mode 0 makes the open fail while any other handle to the file is open for reading or
    // writing. The probe's own handle is a temporary, closed before the next call.
    const auto fileIsFree = [&] {
        return static_cast<bool>(
            vcl::UniqueFileHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    };
    ReadAutoIncCounter(path);
    EXPECT_TRUE(fileIsFree());
    EXPECT_EQ(WriteAutoIncCounter(path, 8), CounterWrite::Written);
    EXPECT_TRUE(fileIsFree());
    // The counter is 8 by now, so this takes the path that stores nothing, which must close the
    // file as well.
    EXPECT_EQ(WriteAutoIncCounter(path, 8), CounterWrite::NotNeeded);
    EXPECT_TRUE(fileIsFree());
    // With 75 bytes the call leaves by an exception, so the handle has to be released during
    // unwinding. The lambda is bound to the other path, hence the separate probe below.
    const std::string shortFile = fileWith(win_test::patternedHeader(75, 0), "short.db");
    EXPECT_THROW(WriteAutoIncCounter(shortFile, 1), vcl::EReadError);
    EXPECT_TRUE(static_cast<bool>(
        vcl::UniqueFileHandle(::CreateFileA(shortFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))));
}

// A table that another program has open for its work (sharing read and write): the counter can be
// read, but not written, and the write's error carries the system's sharing-violation text.
TEST_F(HeaderCounterTest, WhileAnotherHandleSharesTheFileReadWorksAndWriteFails) {
    const Bytes before = win_test::patternedHeader(2048, 41);
    const std::string path = fileWith(before);
    // This handle shares both reading and writing, so the violation below comes from the sharing
    // that the write itself asks for.
    const vcl::UniqueFileHandle other(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without the other handle the write would succeed, and the failures below would mislead.
    ASSERT_TRUE(other);
    EXPECT_EQ(ReadAutoIncCounter(path), 41);
    EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { WriteAutoIncCounter(path, 42); }),
              win_test::openErrorText(path, ERROR_SHARING_VIOLATION));
    EXPECT_EQ(win_test::readFile(path), before);
}

TEST_F(HeaderCounterTest, WhileAnotherProcessSharesTheFileReadWorksAndWriteFails) {
    const Bytes before = win_test::patternedHeader(2048, 41);
    const std::string path = fileWith(before);
    {
        // The inner block ends the other process's hold, so the final write runs against a free
        // file.
        const win_test::HeldByOtherProcess other(path, win_test::Sharing::Shared);
        EXPECT_EQ(ReadAutoIncCounter(path), 41);
        EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { WriteAutoIncCounter(path, 42); }),
                  win_test::openErrorText(path, ERROR_SHARING_VIOLATION));
        EXPECT_EQ(win_test::readFile(path), before);
    }
    // Once the other program has closed the table, the write goes through.
    EXPECT_EQ(WriteAutoIncCounter(path, 42), CounterWrite::Written);
    EXPECT_EQ(ReadAutoIncCounter(path), 42);
}

TEST_F(HeaderCounterTest, WhileAnotherProcessHoldsTheFileExclusivelyEvenReadFails) {
    const std::string path = fileWith(win_test::patternedHeader(2048, 41));
    // Declared in the test body, so it is gone before the fixture removes its folder.
    const win_test::HeldByOtherProcess other(path, win_test::Sharing::Exclusive);
    const std::string expected = win_test::openErrorText(path, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { ReadAutoIncCounter(path); }), expected);
    EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { WriteAutoIncCounter(path, 42); }), expected);
}

TEST_F(HeaderCounterTest, AReadOnlyFileCanBeRead) {
    const std::string path = fileWith(win_test::patternedHeader(100, 77));
    // Set after the file is written, since the attribute would block that. The read passes only if
    // it opens the file without asking for write access.
    const win_test::ReadOnlyAttribute readOnly(path);
    EXPECT_EQ(ReadAutoIncCounter(path), 77);
}

// Run as an ordinary user by the repair_tests_unprivileged ctest entry (see system_texts.h).
TEST(HeaderCounterReadOnly, WritingAReadOnlyFileIsAnOpenErrorNotAFalseResult) {
    const tavrel_test::TempDir dir;
    const std::string path = dir.file("ro.db");
    const Bytes before = win_test::patternedHeader(2048, 1);
    win_test::writeFile(path, before);
    // Declared after the folder, so it is destroyed first.
    const win_test::ReadOnlyAttribute readOnly(path);
    SKIP_UNLESS_READ_ONLY_ENFORCED(path);
    // 1 is below 2, so a raise is due. Returning NotNeeded here would tell the caller that the
    // counter is sound when it is not.
    EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { WriteAutoIncCounter(path, 2); }),
              win_test::openErrorText(path, ERROR_ACCESS_DENIED));
    EXPECT_EQ(win_test::readFile(path), before);
}

}  // namespace
