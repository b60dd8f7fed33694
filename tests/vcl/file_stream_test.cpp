// The file stream over CreateFileA and friends: open modes and sharing, the open error's text, the
// positions and counts it reports.
#include "vcl/data/file_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>

#include "base/scope_exit.h"
#include "expect_error.h"
#include "file_bytes.h"
#include "system_texts.h"
#include "test_env.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/file_stream_calls.h"

namespace {

using vcl::TFileStream;
using vcl::TSeekOrigin;

// Every test gets its own temporary folder with a fresh file in it, so a test may write to the
// file without disturbing the others. The offsets used in the tests rest on that file being 100
// bytes long.
class FileStreamTest : public testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("t.db");
        win_test::writeFile(path, win_test::patternedHeader(100, 300));
    }
    tavrel_test::TempDir dir;
    std::string path;
};

// Makes `dir` the current folder until the returned guard goes.
auto InDirectory(const std::string& dir) {
    // The old folder is read before the change and copied into the guard, so the guard does not
    // depend on this buffer after the return. The caller has to keep the guard in a named
    // variable, because an unnamed one would go at the end of its statement and switch the folder
    // straight back.
    char buffer[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, buffer);
    ::SetCurrentDirectoryA(dir.c_str());
    return paradox::ScopeExit([previous = std::string(buffer)] { ::SetCurrentDirectoryA(previous.c_str()); });
}

TEST_F(FileStreamTest, OpenErrorNamesTheFullPathAndTheSystemText) {
    // Declared in the test body, the guard goes before the fixture's temporary folder does.
    // Windows does not remove a folder that is still the current one of a process.
    const auto inDir = InDirectory(dir.path().string());
    // A relative name comes out as the full path the system expands it to.
    const std::string message =
        win_test::messageOf<vcl::EFOpenError>([] { TFileStream("missing.db", vcl::fmOpenRead); });
    EXPECT_EQ(message, win_test::openErrorText("missing.db", ERROR_FILE_NOT_FOUND));
    // Looked for on its own, so the check on the full path does not rest on openErrorText alone.
    EXPECT_NE(message.find(win_test::fullPath(dir.file("missing.db"))), std::string::npos) << message;
    // System message texts normally end in a full stop and a line break. Neither that ending nor a
    // bare full stop may be left at the end of the message.
    EXPECT_EQ(message.find(".\r"), std::string::npos);
    EXPECT_NE(message.back(), '.');

    // Here the folder itself is missing, which the system reports with a different code from a
    // missing file in a folder that exists.
    const std::string noFolder = dir.file("no-such-folder\\x.db");
    EXPECT_EQ(win_test::messageOf<vcl::EFOpenError>([&] { TFileStream(noFolder, vcl::fmOpenRead); }),
              win_test::openErrorText(noFolder, ERROR_PATH_NOT_FOUND));
}

TEST_F(FileStreamTest, OpeningNeverCreatesAFile) {
    const std::string missing = dir.file("missing.db");
    // Both modes that can write are tried before the folder is checked, so a file left behind by
    // either of them would be found.
    EXPECT_THROW(TFileStream(missing, vcl::fmOpenReadWrite | vcl::fmShareExclusive), vcl::EFOpenError);
    EXPECT_THROW(TFileStream(missing, vcl::fmOpenWrite), vcl::EFOpenError);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(FileStreamTest, SeekReportsThePositionTheSystemReports) {
    TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyNone);
    // The moves build on each other: 73 from the start, then 73 + 4 = 77, then the end of the
    // 100-byte file.
    EXPECT_EQ(stream.Seek(73, TSeekOrigin::soBeginning), 73);
    EXPECT_EQ(stream.Seek(4, TSeekOrigin::soCurrent), 77);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), 100);
    EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soBeginning), -1);  // before the start: the move fails
    // Beyond the end is allowed (nothing is written by it).
    EXPECT_EQ(stream.Seek(500, TSeekOrigin::soBeginning), 500);
}

TEST_F(FileStreamTest, ReadReturnsWhatCameAndMovesPastIt) {
    const auto bytes = win_test::readFile(path);
    TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyNone);
    std::array<std::uint8_t, 8> buffer{};
    // 100 - 96 leaves 4 bytes, so the read of 8 below has to come back short.
    ASSERT_EQ(stream.Seek(96, TSeekOrigin::soBeginning), 96);
    EXPECT_EQ(stream.Read(buffer.data(), 8), 4);  // only 4 bytes left
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4, bytes.begin() + 96));
    // A move by 0 from the current place reports the position without changing it. It went on by
    // the 4 bytes that came, not by the 8 asked for: 96 + 4 = 100.
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soCurrent), 100);
    // At the end of the file Read returns 0 and raises nothing; raising is left to ReadBuffer.
    EXPECT_EQ(stream.Read(buffer.data(), 8), 0);
}

TEST_F(FileStreamTest, ReadBufferRaisesOnAShortRead) {
    TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyNone);
    std::array<std::uint8_t, 4> buffer{};
    // From 97 only 3 bytes are left, one fewer than ReadBuffer is asked for.
    ASSERT_EQ(stream.Seek(97, TSeekOrigin::soBeginning), 97);
    EXPECT_EQ(win_test::messageOf<vcl::EReadError>([&] { stream.ReadBuffer(buffer.data(), 4); }),
              "Stream read error");
    // The position is set again because the failed read may have moved it. From 96 the 4 bytes fit
    // exactly up to the end, which must not count as short.
    ASSERT_EQ(stream.Seek(96, TSeekOrigin::soBeginning), 96);
    EXPECT_NO_THROW(stream.ReadBuffer(buffer.data(), 4));
}

TEST_F(FileStreamTest, WriteReturnsTheCountWrittenAndChangesOnlyThoseBytes) {
    const auto before = win_test::readFile(path);
    {
        // The exclusive stream lives in its own block, since it has to be closed before readFile
        // can open the same file below.
        TFileStream stream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive);
        const std::array<std::uint8_t, 3> data = {0xAA, 0xBB, 0xCC};
        ASSERT_EQ(stream.Seek(10, TSeekOrigin::soBeginning), 10);
        EXPECT_EQ(stream.Write(data.data(), 3), 3);
        // The write moves the position on by its count: 10 + 3 = 13.
        EXPECT_EQ(stream.Seek(0, TSeekOrigin::soCurrent), 13);
    }
    // The whole file is compared and not just the three bytes, so a change to a neighbouring byte
    // or to the length would show too.
    auto expected = before;
    expected[10] = 0xAA;
    expected[11] = 0xBB;
    expected[12] = 0xCC;
    EXPECT_EQ(win_test::readFile(path), expected);
}

TEST_F(FileStreamTest, WriteToAStreamOpenedForReadingWritesNothing) {
    const auto before = win_test::readFile(path);
    {
        TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyNone);
        const std::array<std::uint8_t, 4> data = {1, 2, 3, 4};
        // A refused write shows only in the returned count, so a caller of Write has to compare it
        // with the count it asked for.
        EXPECT_EQ(stream.Write(data.data(), 4), 0);
    }
    EXPECT_EQ(win_test::readFile(path), before);
}

// Which second open the system allows while a first stream is open.
struct SharingCase {
    vcl::TFileMode held;
    vcl::TFileMode second;
    bool allowed;
};

// Windows checks a second open in both directions: the access it asks for must be shared by the
// first handle, and the access the first handle has must be shared by the second. The cases cover
// a refusal from either side.
TEST_F(FileStreamTest, SharingModesAreTheSystemsShareFlags) {
    using namespace vcl;
    const SharingCase cases[] = {
        // How the header counter reads, against a program that has the table open for work.
        {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyNone, true},
        // How it writes: no second opener at all, either way round.
        {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareExclusive, false},
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareExclusive, false},
        {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        // A reader that does not share writing keeps writers out, not readers.
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
        // A reader that shares reading only cannot come in while someone writes.
        {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
    };
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "held 0x" << c.held << ", second 0x" << c.second);
        // The first stream lives for one turn of the loop, so each case starts with the file
        // closed.
        const TFileStream first(path, c.held);
        if (c.allowed) {
            EXPECT_NO_THROW(TFileStream(path, c.second));
        } else {
            // Comparing the whole text pins the reason to a sharing violation, so an open that
            // fails for some other reason does not pass.
            EXPECT_EQ(win_test::messageOf<EFOpenError>([&] { TFileStream(path, c.second); }),
                      win_test::openErrorText(path, ERROR_SHARING_VIOLATION));
        }
    }
}

TEST_F(FileStreamTest, TheFileIsClosedWhenTheStreamGoes) {
    { const TFileStream stream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive); }
    // An exclusive open works only when no other handle is left, so its success proves that the
    // stream above closed its file.
    EXPECT_NO_THROW(TFileStream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive));
    // A moved stream hands its file on: the moved-from one no longer closes it, the new owner does.
    std::optional<TFileStream> moved;
    {
        TFileStream original(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive);
        // The original goes at the end of this block while the moved stream lives on. If the
        // original still closed the file, the open after the block would succeed.
        moved.emplace(std::move(original));
    }
    // Even a reader that shares everything is kept out, so the exclusive handle is still open in
    // its new owner.
    EXPECT_THROW(TFileStream(path, vcl::fmOpenRead | vcl::fmShareDenyNone), vcl::EFOpenError);
    moved.reset();
    EXPECT_NO_THROW(TFileStream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive));
}

TEST_F(FileStreamTest, SizeIsTheFilesWholeSize) {
    // The unnamed stream closes at the end of this statement; otherwise the exclusive open on the
    // next line would be refused.
    EXPECT_EQ(TFileStream(path, vcl::fmOpenRead | vcl::fmShareDenyNone).Size(), 100);
    TFileStream stream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive);
    ASSERT_EQ(stream.Seek(150, TSeekOrigin::soBeginning), 150);
    EXPECT_EQ(stream.Size(), 100) << "a move past the end does not grow the file";
    // One byte written at position 150 makes the file 150 + 1 = 151 bytes long, so the size
    // follows the write and not the move before it.
    ASSERT_EQ(stream.Write("x", 1), 1);
    EXPECT_EQ(stream.Size(), 151);
    // A size of 0 is a valid answer and must not be taken for a failure.
    win_test::writeFile(dir.file("empty.db"), {});
    EXPECT_EQ(TFileStream(dir.file("empty.db"), vcl::fmOpenRead).Size(), 0);
}

// Takes the place of the size call and fails the way a system call does: it sets the last error
// and then returns FALSE. The error text and code that the test expects come from that value.
BOOL WINAPI SizeDenied(HANDLE, PLARGE_INTEGER) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(FileStreamTest, ASizeThatCannotBeReadIsAnErrorNamingTheFile) {
    const auto inDir = InDirectory(dir.path().string());
    // Opened before the calls are replaced, and by a relative name, so the full path in the error
    // has to come from the stream itself.
    const TFileStream stream("t.db", vcl::fmOpenRead);
    // Starts from a copy of the calls in use, so that just the size call differs.
    vcl::TFileStreamCalls calls = vcl::FileStreamCalls();
    calls.getFileSizeEx = &SizeDenied;
    const vcl::ScopedFileStreamCalls faults(calls);
    try {
        (void)stream.Size();
        // Reached only if Size() returns; without this line a missing error would let the test
        // pass with nothing checked.
        ADD_FAILURE() << "no error";
    } catch (const vcl::EOSError& error) {
        EXPECT_EQ(error.Message(), "Cannot read the size of file \"" + win_test::fullPath(path) + "\". " +
                                       win_test::systemText(ERROR_ACCESS_DENIED));
        EXPECT_EQ(error.ErrorCode(), static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    }
}

TEST_F(FileStreamTest, AnInvalidModeIsRefusedBeforeTheSystemIsAsked) {
    // The file exists, so its absence cannot be the reason for the refusal.
    EXPECT_THROW(TFileStream(path, 0x0003), vcl::Exception);
    EXPECT_THROW(TFileStream(path, 0x0050), vcl::Exception);
}

}  // namespace
