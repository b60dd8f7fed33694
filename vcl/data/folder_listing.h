// A folder's entries as the system lists them, named in the system's ANSI code page (on POSIX systems
// in the bytes the file system holds). Windows: folder_listing_win.cpp; POSIX: folder_listing_posix.cpp;
// what both do alike: folder_listing.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "exceptions.h"

namespace vcl {

// Attribute bits of an entry (the values Windows uses, and one of our own above them).
enum EntryAttribute : std::uint32_t {
    kEntryHidden = 0x02,  // on POSIX systems: a name beginning with '.'
    kEntrySystem = 0x04,
    kEntryVolumeLabel = 0x08,
    kEntryFolder = 0x10,
    kEntryLink = 0x400,  // a reparse point: junction, symbolic link, mount point
    // POSIX systems: neither a regular file nor a folder, as the entry itself is (not followed): a
    // symbolic link, a device, a pipe, a socket. Windows listings never set it.
    kEntryNotRegular = 0x80000000u,
};

struct FolderEntry {
    // The name in the ANSI code page. Where the code page cannot spell it (`spellable` false), '?'
    // stands for each character it lacks: no file may be opened under that name, which may be another
    // file's.
    std::string name;
    // The name exactly as the file system holds it, in UTF-8.
    std::string fullName;
    bool spellable = true;
    std::uint32_t attributes = 0;
};

// The listing of a folder failed: "Cannot list folder "<folder>": <system text>". `Midway` tells a
// listing that failed after its first entries from one that could not start (no such folder, no
// access).
class EFolderListError : public EOSError {
  public:
    EFolderListError(std::string message, unsigned long errorCode, bool midway)
        : EOSError(std::move(message), errorCode), midway_(midway) {}
    bool Midway() const noexcept { return midway_; }

  private:
    bool midway_;
};

// Raises EFolderListError "Cannot list folder "<folder>": <the system's text for code>" (`code` a
// Win32 error code or an errno value). The one text of a failed listing, for both halves.
[[noreturn]] void RaiseFolderListError(const std::string& folder, unsigned long code, bool midway);

// Calls `visit` for each entry of `folder` whose name matches `mask` ("*.db", "*"; the system's
// matching, without regard to case), in the system's order, with the listing held open meanwhile. A
// folder with no match is listed, empty. Raises EFolderListError when the listing cannot start or
// fails before its end; what `visit` raises passes through.
void ListFolder(const std::string& folder,
                const char* mask,
                const std::function<void(const FolderEntry&)>& visit);

// Whether `entry`, listed in `folder`, is a file there that can be read: on POSIX systems a regular file
// that opens for reading, following a symbolic link (a broken link, a pipe, a device, a file this
// process may not read: false); on Windows any entry that is no folder, as the listing shows it.
bool IsReadableFile(const std::string& folder, const FolderEntry& entry);

}  // namespace vcl
