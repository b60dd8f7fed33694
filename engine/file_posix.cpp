// File access on POSIX systems (the native build of the engine and its tests). The file is opened
// through open_posix.h: paths of any length, and a pipe named like a table refused, not waited on.
#include "engine/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/system_message.h"
#include "engine/error.h"
#include "engine/open_posix.h"

namespace paradox {

namespace {

std::string systemText(int error) {
    return SystemMessage(static_cast<unsigned long>(error));
}

int descriptorOf(const FileHandle& handle) {
    return static_cast<int>(handle.get());
}

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The stamp of a file whose status is `status`, looked at now.
SourceStamp stampOf(const struct stat& status) {
    SourceStamp stamp;
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.modified = std::int64_t{status.st_mtim.tv_sec} * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNs = std::int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
    stamp.quietNs = nowNs > stamp.modified ? nowNs - stamp.modified : 0;
    return stamp;
}

}  // namespace

File::File(const std::string& path) : path_(path) {
    const posix::OpenedFile opened = posix::OpenRegularFile(path, O_RDONLY);
    if (opened.descriptor < 0) {
        throw Error(
            Errc::OpenFailed, path_,
            opened.error == 0 ? "not a regular file" : "cannot open the file: " + systemText(opened.error));
    }
    handle_.reset(opened.descriptor);
    size_ = static_cast<std::uint64_t>(opened.status.st_size);
    opened_ = stampOf(opened.status);
}

SourceStamp File::currentStamp() const {
    struct stat status {};
    if (::fstat(descriptorOf(handle_), &status) != 0) {
        throw Error(Errc::ReadFailed, path_, "cannot take the file's size: " + systemText(errno));
    }
    return stampOf(status);
}

void File::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked (signals, pipes); loop until all are in or the file ends.
        const ssize_t got = ::pread(descriptorOf(handle_), out.data() + done, out.size() - done,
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
