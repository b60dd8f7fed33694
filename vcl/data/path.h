// Folder and file paths as the pass forms them, in the system's ANSI code page. A separator is
// recognised as a character, never as a byte: in the double-byte code pages (932, 936, 949, 950) the
// second byte of a character may be 0x5C, the byte of '\' ("表" is 95 5C in code page 932). On POSIX
// systems (path_posix.cpp) '/' is the one separator, and a folder is keyed by its device and inode.
#pragma once

#include <string>
#include <string_view>

namespace vcl {

// The folder as typed, with '/' written as '\' and a run of separators at its end written once
// ("D:/Data//" gives "D:\Data\"). What it names stays the same: "\" (the current drive's root), "C:\"
// (the drive's root), "D:" (the current folder on drive D) and "\\server\share\" keep their meaning.
std::string NormalizeFolder(std::string_view folder);

// `name` in `folder`: one separator between them, and none added after a folder that ends in one
// ("C:\") or that is a drive alone ("D:"). The one way the pass forms a path from a folder.
std::string JoinPath(std::string_view folder, std::string_view name);

// The same text for every spelling of one folder (relative or full, in any case, with or without a
// trailing separator), for telling whether a run has been there already.
std::string FolderKey(std::string_view folder);

// The same text for every spelling of one file name (UTF-8) in any case: "Orders.px" and "ORDERS.PX".
std::string NameKey(std::string_view utf8Name);

}  // namespace vcl
