// What the file stream does the same way on every system.
#include "file_stream.h"

#include "exceptions.h"

namespace vcl {

void RaiseReadError() {
    throw EReadError("Stream read error");
}

void TFileStream::ReadBuffer(void* buffer, std::int32_t count) {
    if (Read(buffer, count) != count) {
        RaiseReadError();
    }
}

}  // namespace vcl
