// The lock files a shared Paradox data folder holds, read for what they record. Their layout is not
// documented; what is read here was observed on real files and every field is checked before use.
// A file of another size or shape reads as "layout unknown", never as an error.
//
// PARADOX.LCK (110 bytes): u16 0x0023, u16 0x0200, and at 0x0C a text telling the DOS-era program that
// the file has a newer format. Nothing else is known.
//
// PDOXUSRS.LCK (a multiple of 1 KiB, at least 2 KiB): the same 110 bytes first, then
//   0x06E  the net directory: the folder of the PDOXUSRS.NET the sessions run under, NUL-ended text
//          (C:\, P:\, \\SERVER\SHARE\DATA\); it ends before the stamp
//   0x10D  4 bytes: the stamp of that PDOXUSRS.NET
//   0x400  20-byte entries of the tables in use, each ending in a 14-byte NUL-padded name; the names
//          start at 0x40C and the list ends at the first empty name or at 0x800 (the first is always
//          PARADOX; temporary tables such as _QSQ1 or DEL1 show too)
//   0x800  1 KiB blocks of session records (not read)
//
// PDOXUSRS.NET (13,030 bytes):
//   0x008   4 bytes: the stamp, which each PDOXUSRS.LCK made under this net file repeats
//   0x00E   300 user slots of 34 bytes, each starting with a 15-byte NUL-padded login name (empty: free)
//   0x27E6  a NUL-ended serial text
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_source.h"

namespace paradox {

enum class LockKind { ParadoxLck, UsersLck, UsersNet };

// The kind of lock file `fileName` (with or without its folder) names, in any case of ASCII letters;
// nullopt for any other name.
std::optional<LockKind> lockKindOf(std::string_view fileName) noexcept;

// The file name of each kind as the engine writes it: PARADOX.LCK, PDOXUSRS.LCK, PDOXUSRS.NET.
const char* lockFileName(LockKind kind) noexcept;

using LockStamp = std::array<std::uint8_t, 4>;

// The stamp as hexadecimal digits of its bytes in file order ("4617ef03").
std::string stampText(const LockStamp& stamp);

struct LockFile {
    LockKind kind = LockKind::ParadoxLck;
    std::uint64_t size = 0;
    // False when the file is not of the size and shape its kind is observed to have: then nothing
    // below is set.
    bool layoutKnown = false;
    // PDOXUSRS.LCK: the net directory and the stamp; PDOXUSRS.NET: the stamp.
    std::string netDir;
    std::optional<LockStamp> stamp;
    // PDOXUSRS.LCK: the names of the tables listed, in list order (bytes as stored: 8.3 names in the
    // code page of the program that wrote them).
    std::vector<std::string> tables;
    // PDOXUSRS.NET: the login names in the used slots, in slot order, and the serial text.
    std::vector<std::string> users;
    std::string serial;
};

// The bytes of a lock file that are read: the first kLockBytesRead (or all of a shorter file).
inline constexpr std::size_t kLockBytesRead = 13030;

// Parses a lock file of `kind` from `head`: its first min(fileSize, kLockBytesRead) bytes at least (the
// whole file will do).
LockFile parseLockFile(LockKind kind, std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Reads and parses the lock file in `source`. Throws Error(ReadFailed) only when the bytes cannot be
// read.
LockFile readLockFile(LockKind kind, const ByteSource& source);

// The engine refuses a folder whose PDOXUSRS.LCK was made under another net file than the
// PDOXUSRS.NET beside it ("directory is controlled by another .NET file"): both read, and their
// stamps differ.
bool lockForeignNet(const LockFile& usersLck, const LockFile& usersNet) noexcept;

}  // namespace paradox
