// Closing a file's handle on POSIX systems: a descriptor, closed with close(2).
#include <unistd.h>

#include "base/file_handle.h"

namespace paradox {

void FileHandle::Close(Native handle) noexcept {
    // Not retried on EINTR: on Linux the descriptor is gone whatever close reports.
    ::close(static_cast<int>(handle));
}

}  // namespace paradox
