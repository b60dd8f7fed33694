// A second process that touches a file while a test runs: the test program starts itself again with
// one of the arguments below, and the test waits for it at fixed points (named events), so the
// timing is deterministic.
//
//   --hold <path> <ready-event> <release-event> <shared|exclusive>
//       opens <path> for reading and writing, sharing read and write with others ("shared", as a
//       program that has the table open) or nothing ("exclusive"), sets <ready-event>, and keeps the
//       file open until <release-event> is set.
//   --set-counter <path> <value>
//       writes <value> little-endian into bytes 73..76 of <path> and exits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "vcl/data/handles.h"

namespace win_test {

// CreateProcessW(program, commandLine, ...) with the given handle inheritance, flags, start-up
// information and current folder (nullptr: this process's); returns the process (its thread handle is
// closed). Wide, so that a command line can hold what the ANSI code page cannot spell. Under Wine a
// process start now and then fails with ERROR_INTERNAL_ERROR while the machine is very busy: that is
// tried again, twice. Throws when the start fails.
vcl::UniqueKernelHandle startProcess(const wchar_t* program,
                                     std::wstring commandLine,
                                     STARTUPINFOW& startup,
                                     bool inheritHandles,
                                     unsigned long flags,
                                     const wchar_t* currentFolder = nullptr);

// Runs a child mode when argv asks for one; returns its exit code, or -1 when argv is a normal run.
int runChildMode(int argc, char** argv);

enum class Sharing { Shared, Exclusive };

// Holds `path` open in another process from construction until destruction.
class HeldByOtherProcess {
  public:
    HeldByOtherProcess(const std::string& path, Sharing sharing);
    ~HeldByOtherProcess();
    HeldByOtherProcess(const HeldByOtherProcess&) = delete;
    HeldByOtherProcess& operator=(const HeldByOtherProcess&) = delete;

  private:
    vcl::UniqueKernelHandle release_;
    vcl::UniqueKernelHandle process_;
};

// Runs --set-counter in another process and waits for it; throws unless it succeeded.
void setCounterInOtherProcess(const std::string& path, std::int32_t value);

}  // namespace win_test
