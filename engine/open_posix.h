// Opening a table's file or a folder by its path on POSIX systems: the one way the engine's file, the
// file stream and the folder listing of the layers above open what a pass names (open_posix.cpp).
//
// Two things every such open needs here:
// - A path of any length. The pass forms each path from the folder it was given and the names it
//   listed below it, so a deep tree yields paths longer than PATH_MAX, which open(2) refuses whole.
// - No wait. What a listing showed as a file may be a pipe or a device by the time it is opened, and
//   open(2) of a pipe waits for a writer for ever: nothing is opened without O_NONBLOCK.
#pragma once

#include <sys/stat.h>

#include <string>

namespace paradox::posix {

// What OpenRegularFile gives: an open descriptor, or why there is none.
struct OpenedFile {
    // The open file, the caller's to close; -1 when the open failed.
    int descriptor = -1;
    // When `descriptor` is -1: the failing call's errno, or 0 when the path names something other than
    // a regular file (a folder, a pipe, a device, a socket), which was closed again.
    int error = 0;
    // The open file's status (size, time of last write), as taken when it was opened.
    struct stat status {};
};

// Opens the regular file at `path` with `access` (O_RDONLY, O_WRONLY or O_RDWR), close-on-exec and
// never as a controlling terminal. The open does not wait; the type is taken from the open descriptor
// (not from the path, which may name another file by then), and the descriptor then blocks as usual.
// A symbolic link as the file itself is followed, as open(2) follows it.
OpenedFile OpenRegularFile(const std::string& path, int access) noexcept;

// Opens the folder at `path` for reading its entries, close-on-exec. Returns the descriptor, or -1
// with errno set (ENOTDIR when the path names something other than a folder).
int OpenFolder(const std::string& path) noexcept;

// How a path longer than PATH_MAX is opened, in steps: the longest leading folder that open(2) takes
// whole (symbolic links in it followed, as for any path: the folder a pass was given may be reached
// through one), then each folder below it on its own with O_NOFOLLOW (the pass reaches such depths only
// through entries its listings showed as folders, never through a link, so a link found there now was
// put there since), then the last name. Exposed for tests; OpenRegularFile and OpenFolder use it.
int OpenPath(const std::string& path, int flags) noexcept;

}  // namespace paradox::posix
