// Opening tables from files: read-only access shared with other programs, nothing created, the file
// closed with the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "base/system_message.h"
#include "engine/table.h"
#include "file_io.h"
#include "sample_table.h"
#include "test_env.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <climits>

#include "posix_tree.h"
#endif

namespace engine_test {
namespace {

using tavrel_test::writeFile;

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef __linux__
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}
#endif

TEST(FileTest, KeyedTableOpensWithoutItsIndexAndCreatesNothing) {
    tavrel_test::TempDir dir;
    const std::string path = dir.file("ORDERS.DB");
    writeFile(path, sampleTable().bytes());
    {
        const paradox::Table table = paradox::Table::open(path);
        EXPECT_TRUE(table.keyed());
        EXPECT_EQ(table.path(), path);
        EXPECT_EQ(table.maxInteger(kId), 12);
        auto cursor = table.cursor();
        ASSERT_TRUE(cursor.last());
        EXPECT_EQ(cursor.integer(kId), 7);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"ORDERS.DB"});
    }
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"ORDERS.DB"});
}

TEST(FileTest, MissingFileAndFolder) {
    tavrel_test::TempDir dir;
    for (const std::string& path : {dir.file("missing.db"), dir.path().string()}) {
        SCOPED_TRACE(path);
        try {
            (void)paradox::Table::open(path);
            FAIL() << "no error";
        } catch (const paradox::Error& error) {
            EXPECT_EQ(error.code(), paradox::Errc::OpenFailed);
            // The system's own text follows; it differs between systems and languages.
            const std::string prefix = "Cannot read table \"" + path + "\": ";
            EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
            EXPECT_GT(std::string(error.what()).size(), prefix.size());
            EXPECT_NE(std::string(error.what()).back(), '.');
        }
    }
}

TEST(FileTest, OthersMayWriteWhileOpenAndTheFileIsClosedWithTheTable) {
    tavrel_test::TempDir dir;
    const std::string path = dir.file("shared.db");
    writeFile(path, sampleTable().bytes());
#ifdef __linux__
    const std::size_t before = openDescriptors();
#endif
    {
        const paradox::Table table = paradox::Table::open(path);
        // Another program opens the table for reading and writing meanwhile, and writes.
        std::fstream other(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(other.is_open());
        other.seekp(73);
        other.put('\x0D');
        other.flush();
        EXPECT_TRUE(other.good());
#ifdef _WIN32
        // Deleting needs FILE_SHARE_DELETE, which the engine does not give: the file is still open.
        std::error_code error;
        EXPECT_FALSE(std::filesystem::remove(path, error));
#endif
        EXPECT_EQ(table.countRecords(), 5u);
    }
#ifdef __linux__
    EXPECT_EQ(openDescriptors(), before);
#endif
    // Closed: it can go now.
    EXPECT_TRUE(std::filesystem::remove(path));
}

// Cuts or extends the file to `size` bytes through a handle of its own, as another program would.
// Extending leaves a hole where the file system has them (SetEndOfFile and ftruncate write nothing).
void setFileSize(const std::string& path, std::uint64_t size) {
#ifdef _WIN32
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER where{};
    where.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(SetFilePointerEx(file, where, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
#else
    std::filesystem::resize_file(path, size);
#endif
}

TEST(FileTest, AFileCutShortWhileOpenIsAReadError) {
    tavrel_test::TempDir dir;
    const std::string path = dir.file("shrinking.db");
    TableImage image = sampleTable();
    writeFile(path, image.bytes());
    const paradox::Table table = paradox::Table::open(path);
    setFileSize(path, image.blockOffset(5) + 10);
    try {
        (void)table.maxInteger(kId);
        FAIL() << "no error";
    } catch (const paradox::Error& error) {
        EXPECT_EQ(error.code(), paradox::Errc::ReadFailed);
        EXPECT_EQ(std::string(error.what()), "Cannot read table \"" + path + "\": the file ended at offset " +
                                                 std::to_string(image.blockOffset(5) + 10) +
                                                 " while reading; it was changed while open");
    }
}

// The highest block a table can have: block 65535 of 32 KiB, just under 2 GiB into the file, in a
// file that goes on past 2 GiB (sizes and offsets must not pass through 32 bits, and block numbers
// beyond 65535 do not exist). The file is sparse where the file system allows it.
TEST(FileTest, LastPossibleBlockInAFileOverTwoGigabytes) {
    tavrel_test::TempDir dir;
    const std::string path = dir.file("huge.db");
    TableImage image(12, 2, 32, {{"Id", 0x16, 4}});
    image.put16(0x0E, 65535);  // firstBlock
    const std::uint64_t lastBlock = image.headerSize() + std::uint64_t{65534} * 32768;
    writeFile(path, image.bytes());
    setFileSize(path, (std::uint64_t{1} << 31) + 4096);
    {
        // Block 65535: no neighbours, two records, 41 and 40.
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(out.is_open());
        out.seekp(static_cast<std::streamoff>(lastBlock));
        const std::vector<std::uint8_t> block{0, 0, 0, 0, 4, 0, 0x80, 0, 0, 41, 0x80, 0, 0, 40};
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(out.good());
    }
    const paradox::Table table = paradox::Table::open(path);
    EXPECT_EQ(table.maxInteger(0), 41);
    auto cursor = table.cursor();
    ASSERT_TRUE(cursor.last());
    EXPECT_EQ(cursor.integer(0), 40);
    EXPECT_EQ(table.countRecords(), 2u);
}

TEST(FileTest, AMovedTableKeepsItsFile) {
    tavrel_test::TempDir dir;
    const std::string path = dir.file("moved.db");
    writeFile(path, sampleTable().bytes());
    paradox::Table table = paradox::Table::open(path);
    paradox::Table moved = std::move(table);
    EXPECT_EQ(moved.maxInteger(kId), 12);
    EXPECT_EQ(moved.path(), path);
}

#ifndef _WIN32
// A pipe put where a table was listed: an open of a pipe waits for a writer, for ever on a file server
// where none comes. It is refused at once, naming the file.
TEST(FileTest, APipeWhereATableWasIsRefusedWithoutWaiting) {
    tavrel_test::TempDir dir;
    const std::string path = dir.file("x.db");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string message;
    EXPECT_TRUE(tavrel_test::returnsPromptly(path, [&] {
        try {
            (void)paradox::Table::open(path);
        } catch (const paradox::Error& error) {
            EXPECT_EQ(error.code(), paradox::Errc::OpenFailed);
            message = error.what();
        }
    }));
    EXPECT_EQ(message, "Cannot read table \"" + path + "\": not a regular file");
}

// A table deeper than PATH_MAX opens. The leading part of its path may pass through a symbolic link
// (the folder a pass was given may be one); below it, a link is refused, as a pass never enters one.
TEST(FileTest, ATableDeeperThanPathMaxOpens) {
    tavrel_test::TempDir dir;
    ASSERT_EQ(::symlink(".", dir.file("alias").c_str()), 0);
    const tavrel_test::FolderChain chain(dir.path().string(), std::string(200, 'd'), 25);
    chain.writeFile("deep.db", sampleTable().bytes());
    chain.link(".", "hop");
    const std::string tail = chain.deepest().substr(dir.path().string().size());
    ASSERT_GT(chain.deepest().size(), std::size_t{PATH_MAX});

    EXPECT_EQ(paradox::Table::open(chain.deepest() + "/deep.db").maxInteger(kId), 12);
    EXPECT_EQ(paradox::Table::open(dir.file("alias") + tail + "/deep.db").maxInteger(kId), 12);
    EXPECT_THROW((void)paradox::Table::open(chain.deepest() + "/hop/deep.db"), paradox::Error);
    EXPECT_EQ(paradox::Table::open(chain.deepest() + "//deep.db").maxInteger(kId), 12);
}
#endif

// The rule by which the engine and the component layer quote a system text at the end of a sentence.
TEST(FileTest, ASystemTextLosesItsTrailingBlanksAndOneFinalPeriod) {
    const std::pair<std::string, std::string> cases[] = {
        {"Sharing violation.\r\n", "Sharing violation"},
        {"Access denied. \r\n", "Access denied"},
        {"Not enough memory.\0", "Not enough memory"},
        {"Ends in dots..\r\n", "Ends in dots."},  // one period only: the text's own stays
        {"Version 1.2", "Version 1.2"},
        {"No period\n\n", "No period"},
        {" .\r\n", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(paradox::TrimSystemMessage(text), trimmed) << text;
    }
}

}  // namespace
}  // namespace engine_test
