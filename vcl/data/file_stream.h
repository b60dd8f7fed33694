// A stream over one file: positioned reads and writes of raw bytes. Opened with CreateFileA on
// Windows (file_stream_win.cpp), with open(2) elsewhere (file_stream_posix.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vcl {

// Open modes, combined with `|`: one access mode and one sharing mode.
using TFileMode = unsigned short;
inline constexpr TFileMode fmOpenRead = 0x0000;        // GENERIC_READ
inline constexpr TFileMode fmOpenWrite = 0x0001;       // GENERIC_WRITE
inline constexpr TFileMode fmOpenReadWrite = 0x0002;   // GENERIC_READ | GENERIC_WRITE
inline constexpr TFileMode fmShareExclusive = 0x0010;  // others may not open the file at all (sharing 0)
inline constexpr TFileMode fmShareDenyWrite = 0x0020;  // others may read (FILE_SHARE_READ)
inline constexpr TFileMode fmShareDenyRead = 0x0030;   // others may write (FILE_SHARE_WRITE)
inline constexpr TFileMode fmShareDenyNone = 0x0040;   // others may read and write, not delete

// Whether an open with fmShareExclusive keeps every other program out of the file while it is held:
// true on Windows, where every client of a shared folder honours the sharing mode. A POSIX system has
// no such mode (a file server does not see its Windows clients' opens), so there no stream opens a
// file exclusively, and nothing that needs the file to itself can be done.
extern const bool kExclusiveOpenHonoured;

// Raises EReadError "Stream read error": what ReadBuffer raises when a read falls short, for callers
// whose read also fails when the move before it did not land where they asked.
[[noreturn]] void RaiseReadError();

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// An existing file, opened in the constructor and closed in the destructor. Never creates, truncates
// or flushes a file. Positions and counts are 32-bit, as SetFilePointer's low word gives them.
//
// Errors: the constructor raises EFOpenError; ReadBuffer raises EReadError; Size raises EOSError;
// Seek, Read and Write report failure only through their results. The destructor never throws.
class TFileStream {
  public:
    // Opens `fileName` (passed to the system unchanged) with OPEN_EXISTING and FILE_ATTRIBUTE_NORMAL.
    // Raises EFOpenError "Cannot open file "<full path>". <system text>" when the open fails, and
    // where kExclusiveOpenHonoured is false for fmShareExclusive.
    //
    // What may be opened: a table or its header only as a regular file (on POSIX systems a pipe or a
    // device put where a table was listed is refused, not waited on), or anything a user names to be
    // read to its end, such as a password file given as a pipe (a shell's <(...), /dev/stdin). Windows
    // opens both alike.
    enum class Kind { RegularFile, AnyFile };
    TFileStream(const std::string& fileName, TFileMode mode, Kind kind = Kind::RegularFile);
    ~TFileStream();

    TFileStream(TFileStream&&) noexcept;
    TFileStream& operator=(TFileStream&&) noexcept;

    // One SetFilePointer call. Returns the new position as the system reports it from the start of the
    // file: -1 when the move failed (INVALID_SET_FILE_POINTER).
    std::int32_t Seek(std::int32_t offset, TSeekOrigin origin);

    // One ReadFile call of `count` bytes at the current position, which then moves past what was read.
    // Returns the number of bytes read: fewer than `count` at the end of the file, 0 when the call failed.
    std::int32_t Read(void* buffer, std::int32_t count);

    // Read, and raises EReadError "Stream read error" unless all `count` bytes came.
    void ReadBuffer(void* buffer, std::int32_t count);

    // One WriteFile call of `count` bytes at the current position, which then moves past what was
    // written. Returns the number of bytes the system reports written, 0 when the call failed.
    std::int32_t Write(const void* buffer, std::int32_t count);

    // The file's size in bytes, whole (also past 2 GiB), from one GetFileSizeEx call. Raises EOSError
    // "Cannot read the size of file "<full path>". <system text>" when the system cannot give it.
    std::int64_t Size() const;

    const std::string& FileName() const noexcept { return fileName_; }

  private:
    // The open file: a Windows handle or a POSIX descriptor, owned.
    class Handle;

    std::string fileName_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace vcl
