// File access on POSIX systems (the native build of the engine and its tests).
#include "engine/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/error.h"

namespace paradox {

namespace {

std::string systemText(int error) {
    return std::strerror(error);
}

}  // namespace

File::File(const std::string& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Error(Errc::OpenFailed, path_, "cannot open the file: " + systemText(errno));
    }
    handle_ = fd;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw Error(Errc::OpenFailed, path_, "cannot take the file's size: " + systemText(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw Error(Errc::OpenFailed, path_, "not a regular file");
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

File::~File() {
    ::close(static_cast<int>(handle_));
}

void File::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked (signals, pipes); loop until all are in or the file ends.
        const ssize_t got = ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw Error(Errc::ReadFailed, path_,
                        "cannot read at offset " + std::to_string(offset + done) + ": " + systemText(errno));
        }
        if (got == 0) {
            throw Error(Errc::ReadFailed, path_,
                        "the file ended at offset " + std::to_string(offset + done) +
                            " while reading; it was changed while open");
        }
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace paradox
