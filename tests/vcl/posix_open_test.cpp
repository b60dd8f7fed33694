// The component layer's opens on a POSIX file server: the file stream and the folder listing take
// paths past PATH_MAX, a pipe put where a table was listed is refused without a wait, and a file
// counts as readable only when it opens for reading as a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "file_io.h"
#include "posix_tree.h"
#include "test_env.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/file_stream.h"
#include "vcl/data/folder_listing.h"

namespace {

using tavrel_test::Bytes;
using vcl::TFileStream;

// Every open mode a pass or the console program uses: a pipe is no file, and no open of it waits.
TEST(PosixFileStream, APipeIsRefusedWithoutWaitingInEveryMode) {
    const tavrel_test::TempDir dir;
    const std::string path = dir.file("x.db");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    constexpr vcl::TFileMode kModes[] = {vcl::fmOpenRead | vcl::fmShareDenyNone,
                                         vcl::fmOpenRead | vcl::fmShareDenyWrite,
                                         vcl::fmOpenReadWrite | vcl::fmShareDenyNone};
    for (const vcl::TFileMode mode : kModes) {
        SCOPED_TRACE(mode);
        std::string message;
        EXPECT_TRUE(tavrel_test::returnsPromptly(path, [&] {
            try {
                const TFileStream stream(path, mode);
            } catch (const vcl::EFOpenError& error) {
                message = error.what();
            }
        }));
        EXPECT_EQ(message, "Cannot open file \"" + path + "\". Not a regular file");
    }
}

// A table and its folder deeper than PATH_MAX: the stream reads the file, the listing lists the folder.
TEST(PosixFileStream, AFileAndAFolderDeeperThanPathMaxOpen) {
    const tavrel_test::TempDir dir;
    const tavrel_test::FolderChain chain(dir.path().string(), std::string(250, 'f'), 20);
    ASSERT_GT(chain.deepest().size(), std::size_t{PATH_MAX});
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    chain.writeFile("deep.db", bytes);

    TFileStream stream(chain.deepest() + "/deep.db", vcl::fmOpenRead | vcl::fmShareDenyNone);
    EXPECT_EQ(stream.Size(), 9);
    Bytes read(9);
    stream.ReadBuffer(read.data(), 9);
    EXPECT_EQ(read, bytes);

    std::vector<std::string> names;
    vcl::ListFolder(chain.deepest(), "*.db",
                    [&](const vcl::FolderEntry& entry) { names.push_back(entry.name); });
    EXPECT_EQ(names, std::vector<std::string>{"deep.db"});
}

// A companion is readable when it opens for reading as a regular file: a symbolic link counts as what
// it leads to, a broken one as nothing; a pipe, a folder and (for anyone but root) a file without read
// permission are not readable; the pipe is not waited on.
TEST(PosixFolderListing, AFileIsReadableWhenItOpensAsARegularFile) {
    const tavrel_test::TempDir dir;
    tavrel_test::writeFile(dir.file("plain.PX"), Bytes(16, 0));
    tavrel_test::writeFile(dir.file("elsewhere.bin"), Bytes(16, 0));
    ASSERT_EQ(::symlink("elsewhere.bin", dir.file("linked.PX").c_str()), 0);
    ASSERT_EQ(::symlink("gone.bin", dir.file("zakazky.PX").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe.PX").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.PX").c_str(), 0700), 0);
    tavrel_test::writeFile(dir.file("locked.PX"), Bytes(16, 0));
    ASSERT_EQ(::chmod(dir.file("locked.PX").c_str(), 0), 0);
    std::map<std::string, bool> expected = {
        {"plain.PX", true}, {"linked.PX", true},  {"zakazky.PX", false},
        {"pipe.PX", false}, {"folder.PX", false},
    };
    // Root reads a file whatever its permissions say.
    if (::geteuid() != 0) {
        expected["locked.PX"] = false;
    }

    std::map<std::string, bool> readable;
    EXPECT_TRUE(tavrel_test::returnsPromptly(dir.file("pipe.PX"), [&] {
        vcl::ListFolder(dir.path().string(), "*.px", [&](const vcl::FolderEntry& entry) {
            if (expected.contains(entry.name)) {
                readable[entry.name] = vcl::IsReadableFile(dir.path().string(), entry);
            }
        });
    }));
    EXPECT_EQ(readable, expected);
}

}  // namespace
