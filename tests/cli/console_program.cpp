/*
 * Starts the console program as a child process with its three standard streams redirected, waits
 * for it and hands back its exit status and captured output. Each stream is opened here as an
 * inheritable handle, leading to a file, NUL, a console or a pipe, and is passed on in the startup
 * information. Files in a temporary folder collect what the child writes and are read back once it
 * has ended. Input meant for a child that reads the console is put into this process's console
 * buffer, so it has to be typed before the run, which blocks until the child ends.
 */
#include "console_program.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "file_bytes.h"
#include "other_process.h"
#include "test_env.h"
#include "vcl/data/handles.h"
#include "vcl/data/wide_text.h"

namespace cli_test {

namespace {

// Two minutes for a whole run, after which the child is taken to be stuck.
constexpr DWORD kTimeoutMs = 120000;

// One argument as CommandLineToArgvW and the C runtime read it back: in quotes, with backslashes
// doubled before a quote and quotes escaped.
std::wstring quoted(const std::wstring& arg) {
    // Backslashes are counted and held back, because how many to write depends on the character
    // that follows them.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: one
        // backslash and a quote come out as three backslashes and a quote. Before any other
        // character they stay as they were.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Opens a file or device with a handle that a child process can inherit, which the TRUE in the
// security attributes allows. Throws instead of returning an empty handle, so callers need no
// check.
vcl::UniqueFileHandle inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    vcl::UniqueFileHandle file(::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        throw std::runtime_error("cannot open " + path + ": error " + std::to_string(::GetLastError()));
    }
    return file;
}

// This process's console, made when it has none it can use. A Wine program started without a
// terminal is attached to no real console: it gets a console of its own.
void ensureConsole() {
    const vcl::UniqueFileHandle input(::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
    // Opening CONIN$ is the test for a usable console. The old one is let go first, since
    // AllocConsole fails in a process that is still attached to a console.
    if (!input) {
        ::FreeConsole();
        if (!::AllocConsole()) {
            throw std::runtime_error("no console: error " + std::to_string(::GetLastError()));
        }
    }
}

// Copies the bytes unchanged: CR LF stays CR LF, and nothing is decoded.
std::string text(const win_test::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Run runTavrelc(const std::vector<std::string>& args, const Streams& streams) {
    const tavrel_test::TempDir files;
    const std::string outPath = files.file("out.txt");
    const std::string errPath = files.file("err.txt");
    // This has to come before the streams are opened, as CONIN$ and CONOUT$ can be opened only
    // when there is a console.
    if (streams.inFromConsole || streams.errToConsole) {
        ensureConsole();
    }
    // Declared outside the block so that the result outlives it. The end of the block closes this
    // process's stream handles before the output files are read.
    Run run;
    {
        const vcl::UniqueFileHandle in =
            streams.inFromConsole ? inheritable("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)
                                  : inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
        vcl::UniqueFileHandle out;
        if (streams.outToClosedPipe) {
            // Both ends are created inheritable, so the reading end must be closed before the
            // child starts. A copy inherited by the child would keep the pipe open, and its writes
            // would not fail.
            HANDLE reader = nullptr;
            HANDLE writer = nullptr;
            SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
            if (!::CreatePipe(&reader, &writer, &security, 0)) {
                throw std::runtime_error("CreatePipe failed");
            }
            ::CloseHandle(reader);
            out = vcl::UniqueFileHandle(writer);
        } else {
            // The run's own file is created empty. A target named by the caller must already exist
            // and keeps its content, so a mistyped path throws instead of creating a file.
            out = inheritable(streams.outTo.empty() ? outPath : streams.outTo, GENERIC_WRITE,
                              streams.outTo.empty() ? CREATE_ALWAYS : OPEN_EXISTING);
            // As cmd's ">>": appended at the end.
            ::SetFilePointer(out.get(), 0, nullptr, FILE_END);
        }
        const vcl::UniqueFileHandle err =
            streams.errToConsole ? inheritable("CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)
                                 : inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
        // The program's path is decoded with the ANSI code page, while the arguments and the
        // current folder are UTF-8.
        const std::wstring program = vcl::Widen(tavrel_test::nativePath(TAVRELC_PROGRAM), CP_ACP);
        std::wstring commandLine = quoted(program);
        for (const std::string& arg : args) {
            commandLine += L" " + quoted(vcl::Widen(arg, CP_UTF8));
        }
        const std::wstring folder = vcl::Widen(streams.currentFolder, CP_UTF8);
        // The three handles count only with STARTF_USESTDHANDLES set, and the child can use them
        // only because they were opened as inheritable.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        const vcl::UniqueKernelHandle process = win_test::startProcess(
            program.c_str(), commandLine, startup, true, 0, folder.empty() ? nullptr : folder.c_str());
        // A failed wait is treated like a timeout: the child is ended and the exception replaces
        // the result, so the exit status 99 never reaches a caller.
        if (::WaitForSingleObject(process.get(), kTimeoutMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.get(), 99);
            throw std::runtime_error("tavrelc did not finish (waiting for input?)");
        }
        ::GetExitCodeProcess(process.get(), &run.exitStatus);
    }
    // With another target for the output, outPath was never created, so there is nothing to read;
    // the same holds below for errPath when errors go to the console.
    if (streams.outTo.empty() && !streams.outToClosedPipe) {
        run.out = text(win_test::readFile(outPath));
    }
    if (!streams.errToConsole) {
        run.err = text(win_test::readFile(errPath));
    }
    return run;
}

// Each UTF-16 unit becomes a key press followed by its release, so "y\r" gives four records. The
// function returns void because ASSERT_TRUE leaves it with a plain return.
void typeIntoConsole(const std::wstring& text) {
    ensureConsole();
    const vcl::UniqueFileHandle input(::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
    std::vector<INPUT_RECORD> records;
    for (const wchar_t c : text) {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            // Enter also carries its virtual key code; other characters are given by their Unicode
            // value alone.
            record.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
            record.Event.KeyEvent.uChar.UnicodeChar = c;
            records.push_back(record);
        }
    }
    DWORD written = 0;
    ASSERT_TRUE(input && ::WriteConsoleInputW(input.get(), records.data(), static_cast<DWORD>(records.size()),
                                              &written) != 0);
}

// Keys that one program left unread stay in the console's buffer, where the next reader would get
// them. Without a console this does nothing, and it doesn't create one.
void flushConsoleInput() {
    const vcl::UniqueFileHandle input(::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
    if (input) {
        ::FlushConsoleInputBuffer(input.get());
    }
}

}  // namespace cli_test
