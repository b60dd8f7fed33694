// File access on Windows. PLATFORM FILE: the only engine file that includes <windows.h>.
#include "engine/file.h"

#include <windows.h>

#include "base/system_message.h"
#include "engine/error.h"

namespace paradox {

namespace {

HANDLE nativeHandle(const FileHandle& handle) {
    return reinterpret_cast<HANDLE>(handle.get());
}

// The system's text for an error code (base/system_message.h). Unlike the component layer's open
// error, whose text the program's users know with an empty tail, an engine message must say something
// after its colon: the code when the system has no text.
std::string systemText(DWORD error) {
    std::string text = SystemMessage(error);
    if (text.empty()) {
        text = "system error " + std::to_string(error);
    }
    return text;
}

// FILETIME counts 100-nanosecond intervals.
std::int64_t nanoseconds(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

// The file's size and time of last write, looked at now; false when the system cannot say. Two calls
// that ask for just these: GetFileInformationByHandle also asks for the volume's serial number, which
// costs Wine a dozen requests to its server and a look at the mount points, on every open.
bool stampOf(HANDLE handle, SourceStamp& stamp) {
    LARGE_INTEGER size{};
    FILETIME written{};
    if (!GetFileSizeEx(handle, &size) || !GetFileTime(handle, nullptr, nullptr, &written)) {
        return false;
    }
    stamp.size = static_cast<std::uint64_t>(size.QuadPart);
    stamp.modified = nanoseconds(written);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::int64_t nowNs = nanoseconds(now);
    stamp.quietNs = nowNs > stamp.modified ? nowNs - stamp.modified : 0;
    return true;
}

}  // namespace

File::File(const std::string& path) : path_(path) {
    // Read only, and others may go on reading and writing: a Paradox application may have the table
    // open. OPEN_EXISTING creates nothing.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error(Errc::OpenFailed, path_, "cannot open the file: " + systemText(GetLastError()));
    }
    handle_.reset(reinterpret_cast<FileHandle::Native>(handle));
    // One call for the size and the time of last write. On failure the handle closes as the exception
    // leaves the constructor.
    if (!stampOf(handle, opened_)) {
        throw Error(Errc::OpenFailed, path_, "cannot take the file's size: " + systemText(GetLastError()));
    }
    size_ = opened_.size;
}

SourceStamp File::currentStamp() const {
    SourceStamp stamp;
    if (!stampOf(nativeHandle(handle_), stamp)) {
        throw Error(Errc::ReadFailed, path_, "cannot take the file's size: " + systemText(GetLastError()));
    }
    return stamp;
}

void File::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        // A plain ReadFile from the file position: a positional read through an OVERLAPPED structure
        // costs several times more under Wine. Reads that follow each other need no move.
        if (at != position_) {
            LARGE_INTEGER where{};
            where.QuadPart = static_cast<LONGLONG>(at);
            if (!SetFilePointerEx(nativeHandle(handle_), where, nullptr, FILE_BEGIN)) {
                position_ = kUnknownPosition;
                throw Error(
                    Errc::ReadFailed, path_,
                    "cannot read at offset " + std::to_string(at) + ": " + systemText(GetLastError()));
            }
            position_ = at;
        }
        // One call reads at most a DWORD's worth, which every read of the engine stays far below.
        const std::size_t want = out.size() - done;
        const DWORD ask = want > 0x10000000u ? 0x10000000u : static_cast<DWORD>(want);
        DWORD got = 0;
        if (!ReadFile(nativeHandle(handle_), out.data() + done, ask, &got, nullptr)) {
            const DWORD error = GetLastError();
            position_ = kUnknownPosition;
            throw Error(Errc::ReadFailed, path_,
                        "cannot read at offset " + std::to_string(at) + ": " + systemText(error));
        }
        if (got == 0) {
            throw Error(Errc::ReadFailed, path_,
                        "the file ended at offset " + std::to_string(at) +
                            " while reading; it was changed while open");
        }
        position_ = at + got;
        done += got;
    }
}

}  // namespace paradox
