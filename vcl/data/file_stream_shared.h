// What the two halves of the file stream (file_stream_win.cpp, file_stream_posix.cpp) decide alike,
// written once in file_stream.cpp: the parts of an open mode, and the texts of the stream's errors.
// Only the full path a text names comes from the system, in each half.
#pragma once

#include <string>

#include "file_stream.h"

namespace vcl {

// A TFileMode taken apart: `access` 0 read, 1 write, 2 both; `share` 0 compatibility mode (treated as
// exclusive), 1 exclusive, 2 deny write, 3 deny read, 4 deny none, the mode's 0x00F0 bits shifted down.
struct FileOpenMode {
    unsigned access = 0;
    unsigned share = 0;
};

// Raises Exception "Invalid file open mode" when `mode` has another access or sharing mode, or any
// bit beyond them.
FileOpenMode DecodeFileMode(TFileMode mode);

// The file's full path as the system expands it against the current folder; the name as given when
// the system cannot expand it. One per platform.
std::string ExpandFileName(const std::string& fileName);

// "<what> "<full path>"": the start of an error about the file, before the reason.
std::string AboutFile(const char* what, const std::string& fileName);

// Raises EFOpenError "Cannot open file "<full path>". <reason>" (the reason may be empty: the system
// had no text for its code).
[[noreturn]] void RaiseFOpenError(const std::string& fileName, const std::string& reason);

// Raises EOSError "Cannot read the size of file "<full path>". <the system's text for code>". Read
// the system's code before the call: expanding the path may change it.
[[noreturn]] void RaiseSizeError(const std::string& fileName, unsigned long code);

}  // namespace vcl
