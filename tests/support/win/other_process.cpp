/*
 * Starts a second copy of the test program to hold a file open or change its counter from another
 * process. The parent builds a command line for its own executable, and runChildMode() in the
 * child picks holdMode() or setCounterMode() from it. Holding is timed by two named events: the
 * child signals ready once the file is open, then waits for release. The parent must create both
 * before starting the child, which only opens existing ones. For a counter write, the exit code
 * carries the result.
 */
#include "other_process.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "vcl/data/wide_text.h"

namespace win_test {

namespace {

// Bounds the waits on both sides, so a child that is never released gives up its hold after 60
// seconds.
constexpr DWORD kChildTimeoutMs = 60000;

std::string uniqueEventName(const char* role) {
    static std::atomic<unsigned> counter{0};
    // The process id separates programs running at once, and the counter separates names made
    // within the same clock tick.
    return "tavrel-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) +
           "-" + std::to_string(counter++) + "-" + role;
}

std::string ownProgram() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw std::runtime_error("GetModuleFileNameA failed");
        }
        if (length < buffer.size()) {  // equal means it was cut off
            return std::string(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

vcl::UniqueKernelHandle startSelf(const std::string& arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::string commandLine = "\"" + ownProgram() + "\" " + arguments;
    // With no program name given, CreateProcessW takes it from the command line, hence the quotes
    // around a path that may hold spaces.
    return startProcess(nullptr, vcl::Widen(commandLine, CP_ACP), startup, false, 0);
}

DWORD waitForExit(HANDLE process) {
    if (::WaitForSingleObject(process, kChildTimeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 99);
        throw std::runtime_error("the second test process did not finish");
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
}

vcl::UniqueKernelHandle createEvent(const std::string& name) {
    // Manual reset, initially unset: once signalled it stays so, and a release given before the
    // child starts waiting is not lost.
    vcl::UniqueKernelHandle event(::CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    if (!event) {
        throw std::runtime_error("CreateEventA failed");
    }
    return event;
}

// Exit codes: 0 when released, 2 when the file or an event could not be opened, 3 when no release
// came in time. Returning closes the file, which ends the hold.
int holdMode(const char* path, const char* readyName, const char* releaseName, const char* sharing) {
    // Any word but "shared" gives a share mode of 0, which refuses other opens while the file is
    // held.
    const DWORD share = std::strcmp(sharing, "shared") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const vcl::UniqueFileHandle file(::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const vcl::UniqueKernelHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName));
    const vcl::UniqueKernelHandle release(::OpenEventA(SYNCHRONIZE, FALSE, releaseName));
    if (!file || !ready || !release) {
        return 2;
    }
    ::SetEvent(ready.get());
    return ::WaitForSingleObject(release.get(), kChildTimeoutMs) == WAIT_OBJECT_0 ? 0 : 3;
}

int setCounterMode(const char* path, const char* valueText) {
    // The cast keeps the bits of a negative value: -2 is written as FE FF FF FF.
    const auto value = static_cast<std::uint32_t>(std::strtol(valueText, nullptr, 10));
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    const vcl::UniqueFileHandle file(::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // SetFilePointer returns the new position, so anything but 73 means the move failed.
    if (!file || ::SetFilePointer(file.get(), 73, nullptr, FILE_BEGIN) != 73 ||
        !::WriteFile(file.get(), bytes, 4, &written, nullptr) || written != 4) {
        return 2;
    }
    return 0;
}

}  // namespace

int runChildMode(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--hold") == 0) {
        return holdMode(argv[2], argv[3], argv[4], argv[5]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--set-counter") == 0) {
        return setCounterMode(argv[2], argv[3]);
    }
    // Child modes exit with 0 or more, so -1 tells main() to run the tests.
    return -1;
}

HeldByOtherProcess::HeldByOtherProcess(const std::string& path, Sharing sharing) {
    const std::string readyName = uniqueEventName("ready");
    const std::string releaseName = uniqueEventName("release");
    const vcl::UniqueKernelHandle ready = createEvent(readyName);
    release_ = createEvent(releaseName);
    process_ = startSelf("--hold \"" + path + "\" " + readyName + " " + releaseName + " " +
                         (sharing == Sharing::Shared ? "shared" : "exclusive"));
    // Waiting on the process as well ends the wait at once if the child exits early. Only the
    // first handle, ready, gives WAIT_OBJECT_0.
    const HANDLE waits[2] = {ready.get(), process_.get()};
    // The destructor does not run when the constructor throws, so the child has to be ended here.
    if (::WaitForMultipleObjects(2, waits, FALSE, kChildTimeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process_.get(), 99);
        throw std::runtime_error("the second test process could not open " + path);
    }
}

HeldByOtherProcess::~HeldByOtherProcess() {
    ::SetEvent(release_.get());
    // Waiting for the exit, not just signalling, means the child's handle on the file is closed
    // before the test goes on.
    if (::WaitForSingleObject(process_.get(), kChildTimeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process_.get(), 99);
    }
}

void setCounterInOtherProcess(const std::string& path, std::int32_t value) {
    const vcl::UniqueKernelHandle process =
        startSelf("--set-counter \"" + path + "\" " + std::to_string(value));
    if (waitForExit(process.get()) != 0) {
        throw std::runtime_error("the second test process could not write the counter of " + path);
    }
}

// The command line is taken by value because CreateProcessW may write into the buffer it is given.
vcl::UniqueKernelHandle startProcess(const wchar_t* program,
                                     std::wstring commandLine,
                                     STARTUPINFOW& startup,
                                     bool inheritHandles,
                                     unsigned long flags,
                                     const wchar_t* currentFolder) {
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        PROCESS_INFORMATION info{};
        if (::CreateProcessW(program, commandLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                             flags, nullptr, currentFolder, &startup, &info)) {
            ::CloseHandle(info.hThread);
            return vcl::UniqueKernelHandle(info.hProcess);
        }
        const DWORD error = ::GetLastError();
        // Only ERROR_INTERNAL_ERROR is tried again, up to three attempts with 200 ms between them;
        // other errors throw at once.
        if (error != ERROR_INTERNAL_ERROR || attempt == kTries) {
            throw std::runtime_error("cannot start a process: error " + std::to_string(error));
        }
        ::Sleep(200);
    }
}

}  // namespace win_test
