// The file stream on Windows: CreateFileA with the sharing mode asked for, and one system call per
// move, read and write (through the table of calls that tests can replace).
#include <windows.h>

#include <array>
#include <vector>

#include "exceptions.h"
#include "file_stream.h"
#include "file_stream_calls.h"
#include "file_stream_shared.h"
#include "handles.h"
#include "sys_error.h"

namespace vcl {

namespace {

// The access and sharing that each part of a TFileMode stands for.
constexpr std::array<DWORD, 3> kAccess = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
constexpr std::array<DWORD, 5> kShare = {
    0,                                   // 0x00: compatibility mode, treated as exclusive
    0,                                   // fmShareExclusive
    FILE_SHARE_READ,                     // fmShareDenyWrite
    FILE_SHARE_WRITE,                    // fmShareDenyRead
    FILE_SHARE_READ | FILE_SHARE_WRITE,  // fmShareDenyNone (never FILE_SHARE_DELETE)
};

DWORD MoveMethod(TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soCurrent:
            return FILE_CURRENT;
        case TSeekOrigin::soEnd:
            return FILE_END;
        case TSeekOrigin::soBeginning:
            break;
    }
    return FILE_BEGIN;
}

}  // namespace

// The file's full path as the system expands it against the current folder and drive.
std::string ExpandFileName(const std::string& fileName) {
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length =
            ::GetFullPathNameA(fileName.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) {
            return fileName;
        }
        if (length < buffer.size()) {
            return std::string(buffer.data(), length);
        }
        // Too small: `length` is the size needed, terminator included.
        buffer.resize(length + 1);
    }
}

const bool kExclusiveOpenHonoured = true;

class TFileStream::Handle {
  public:
    explicit Handle(HANDLE handle) noexcept : owned_(handle) {}
    HANDLE get() const noexcept { return owned_.get(); }

  private:
    UniqueFileHandle owned_;
};

TFileStream::~TFileStream() = default;
TFileStream::TFileStream(TFileStream&&) noexcept = default;
TFileStream& TFileStream::operator=(TFileStream&&) noexcept = default;

TFileStream::TFileStream(const std::string& fileName, TFileMode mode, Kind /*kind*/) : fileName_(fileName) {
    const FileOpenMode decoded = DecodeFileMode(mode);
    UniqueFileHandle opened(::CreateFileA(fileName.c_str(), kAccess[decoded.access], kShare[decoded.share],
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened) {
        RaiseFOpenError(fileName, SysErrorMessage(::GetLastError()));
    }
    handle_ = std::make_unique<Handle>(opened.release());
}

std::int32_t TFileStream::Seek(std::int32_t offset, TSeekOrigin origin) {
    // Without a high word, SetFilePointer reports failure as INVALID_SET_FILE_POINTER, which reads -1.
    const DWORD position =
        FileStreamCalls().setFilePointer(handle_->get(), offset, nullptr, MoveMethod(origin));
    return static_cast<std::int32_t>(position);
}

std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    DWORD read = 0;
    if (!FileStreamCalls().readFile(handle_->get(), buffer, static_cast<DWORD>(count), &read, nullptr)) {
        return 0;
    }
    return static_cast<std::int32_t>(read);
}

std::int64_t TFileStream::Size() const {
    LARGE_INTEGER size{};
    if (!FileStreamCalls().getFileSizeEx(handle_->get(), &size)) {
        RaiseSizeError(fileName_, ::GetLastError());
    }
    return size.QuadPart;
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    DWORD written = 0;
    if (!FileStreamCalls().writeFile(handle_->get(), buffer, static_cast<DWORD>(count), &written, nullptr)) {
        return 0;
    }
    return static_cast<std::int32_t>(written);
}

}  // namespace vcl
