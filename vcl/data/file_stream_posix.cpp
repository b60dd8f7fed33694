// The file stream on POSIX systems: the engine's POSIX open (engine/open_posix.h: paths of any length, a
// regular file only, no wait on a pipe) and one system call per move, read and write. There is no
// sharing mode to ask for; an exclusive open is refused (see kExclusiveOpenHonoured).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <utility>

#include "base/file_handle.h"
#include "engine/open_posix.h"
#include "exceptions.h"
#include "file_stream.h"
#include "file_stream_shared.h"
#include "sys_error.h"

namespace vcl {

namespace {

constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};

int Whence(TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soCurrent:
            return SEEK_CUR;
        case TSeekOrigin::soEnd:
            return SEEK_END;
        case TSeekOrigin::soBeginning:
            break;
    }
    return SEEK_SET;
}

// Runs one system call again while a signal interrupts it.
template <class Call>
auto Retrying(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

}  // namespace

// The file's full path against the current folder (symbolic links are not resolved); the name as
// given when there is no current folder to be had.
std::string ExpandFileName(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(fileName, error);
    return error ? fileName : full.lexically_normal().string();
}

const bool kExclusiveOpenHonoured = false;

class TFileStream::Handle {
  public:
    explicit Handle(int descriptor) noexcept : owned_(descriptor) {}
    int get() const noexcept { return static_cast<int>(owned_.get()); }

  private:
    paradox::FileHandle owned_;
};

TFileStream::~TFileStream() = default;
TFileStream::TFileStream(TFileStream&&) noexcept = default;
TFileStream& TFileStream::operator=(TFileStream&&) noexcept = default;

TFileStream::TFileStream(const std::string& fileName, TFileMode mode, Kind kind) : fileName_(fileName) {
    const FileOpenMode decoded = DecodeFileMode(mode);
    if (decoded.share <= 1) {
        // Compatibility mode and fmShareExclusive: nobody else may have the file meanwhile, which
        // nothing here can promise.
        throw EFOpenError(AboutFile("Cannot open file", fileName) +
                          " exclusively: this system cannot keep other programs out of a file");
    }
    // Paths of any length, and never a wait on a pipe put where a table was listed. What the user named
    // to be read as it is opens as open(2) opens it (a pipe waits for its writer, as for any reader).
    paradox::posix::OpenedFile opened;
    if (kind == Kind::AnyFile) {
        opened.descriptor =
            paradox::posix::OpenPath(fileName, kAccess[decoded.access] | O_CLOEXEC | O_NOCTTY);
        opened.error = opened.descriptor < 0 ? errno : 0;
    } else {
        opened = paradox::posix::OpenRegularFile(fileName, kAccess[decoded.access]);
    }
    if (opened.descriptor < 0) {
        RaiseFOpenError(fileName, opened.error == 0
                                      ? std::string("Not a regular file")
                                      : SysErrorMessage(static_cast<unsigned long>(opened.error)));
    }
    handle_ = std::make_unique<Handle>(opened.descriptor);
}

std::int32_t TFileStream::Seek(std::int32_t offset, TSeekOrigin origin) {
    const off_t position = ::lseek(handle_->get(), offset, Whence(origin));
    if (position < 0 || position > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    return static_cast<std::int32_t>(position);
}

std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    const ssize_t got =
        Retrying([&] { return ::read(handle_->get(), buffer, static_cast<std::size_t>(count)); });
    return got < 0 ? 0 : static_cast<std::int32_t>(got);
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    const ssize_t written =
        Retrying([&] { return ::write(handle_->get(), buffer, static_cast<std::size_t>(count)); });
    return written < 0 ? 0 : static_cast<std::int32_t>(written);
}

std::int64_t TFileStream::Size() const {
    struct stat status {};
    if (::fstat(handle_->get(), &status) != 0) {
        RaiseSizeError(fileName_, static_cast<unsigned long>(errno));
    }
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace vcl
