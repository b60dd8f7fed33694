// What the file stream does the same way on every system.
#include "file_stream.h"

#include "exceptions.h"
#include "file_stream_shared.h"
#include "sys_error.h"

namespace vcl {

void RaiseReadError() {
    throw EReadError("Stream read error");
}

FileOpenMode DecodeFileMode(TFileMode mode) {
    FileOpenMode decoded;
    // The low four bits are the access, the next four the sharing: fmOpenReadWrite |
    // fmShareDenyNone is 0x0042, giving access 2 and share 4.
    decoded.access = mode & 0x000Fu;
    decoded.share = (mode & 0x00F0u) >> 4;
    // Both parts later index fixed tables, so larger values must stop here: 0x0050 gives share 5
    // and raises.
    if (decoded.access > 2 || decoded.share > 4 || (mode & ~0x00FFu) != 0) {
        throw Exception("Invalid file open mode");
    }
    return decoded;
}

std::string AboutFile(const char* what, const std::string& fileName) {
    return std::string(what) + " \"" + ExpandFileName(fileName) + "\"";
}

void RaiseFOpenError(const std::string& fileName, const std::string& reason) {
    throw EFOpenError(AboutFile("Cannot open file", fileName) + ". " + reason);
}

void RaiseSizeError(const std::string& fileName, unsigned long code) {
    RaiseOSError(AboutFile("Cannot read the size of file", fileName), code);
}

void TFileStream::ReadBuffer(void* buffer, std::int32_t count) {
    // Read returns 0 for a failed call and for a count of zero or less, so a negative count raises
    // while zero passes.
    if (Read(buffer, count) != count) {
        RaiseReadError();
    }
}

}  // namespace vcl
