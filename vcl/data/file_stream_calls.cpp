/*
 * Keeps a pointer to the table of file calls in force. A scope points it at its own table and puts
 * the previous pointer back when it ends, so nested scopes must end in reverse order.
 */
#include "file_stream_calls.h"

namespace vcl {

namespace {

constexpr TFileStreamCalls kSystemCalls = {
    .setFilePointer = &::SetFilePointer,
    .readFile = &::ReadFile,
    .writeFile = &::WriteFile,
    .getFileSizeEx = &::GetFileSizeEx,
};

const TFileStreamCalls* active = &kSystemCalls;

}  // namespace

const TFileStreamCalls& FileStreamCalls() noexcept {
    return *active;
}

ScopedFileStreamCalls::ScopedFileStreamCalls(const TFileStreamCalls& calls) noexcept
    : calls_(calls), previous_(active) {
    active = &calls_;
}

ScopedFileStreamCalls::~ScopedFileStreamCalls() {
    active = previous_;
}

}  // namespace vcl
