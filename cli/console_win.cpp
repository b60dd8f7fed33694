// The console program's standard streams on Windows: the console gets Unicode, files and pipes bytes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/scope_exit.h"
#include "base/wipe.h"
#include "console.h"
#include "password_file.h"
#include "vcl/data/handles.h"
#include "vcl/data/sys_error.h"
#include "vcl/data/text_encoding.h"
#include "vcl/data/wide_text.h"

namespace cli {

namespace {

bool IsConsoleHandle(HANDLE handle) noexcept {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool IsUsable(HANDLE handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Hands `text` to `write` (one system call: false on failure, else the count it took) until all is
// out. Returns 0 then, the system's error code when a call fails, and `nothingTaken` when a call takes
// nothing without an error.
template <class Char, class Write>
DWORD WriteWhole(std::basic_string_view<Char> text, DWORD nothingTaken, Write&& write) noexcept {
    while (!text.empty()) {
        DWORD written = 0;
        if (!write(text, written)) {
            return ::GetLastError();
        }
        if (written == 0) {
            return nothingTaken;
        }
        text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return 0;
}

// Writes `text` to a console whole; as WriteWhole.
DWORD WriteConsoleText(HANDLE console, std::wstring_view text) noexcept {
    return WriteWhole(text, ERROR_WRITE_FAULT, [console](std::wstring_view rest, DWORD& written) {
        return ::WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) != 0;
    });
}

// Writes `bytes` to a file or pipe whole; as WriteWhole. A device that takes nothing without an error
// is full without saying so.
DWORD WriteBytes(HANDLE file, std::string_view bytes) noexcept {
    return WriteWhole(bytes, ERROR_HANDLE_DISK_FULL, [file](std::string_view rest, DWORD& written) {
        return ::WriteFile(file, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) != 0;
    });
}

// Switches echo off on the console input for its lifetime.
class NoEcho {
  public:
    explicit NoEcho(HANDLE input) noexcept : input_(input) {
        if (::GetConsoleMode(input_, &mode_) != 0) {
            ::SetConsoleMode(input_, (mode_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
        }
    }
    ~NoEcho() { ::SetConsoleMode(input_, mode_); }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

  private:
    HANDLE input_;
    DWORD mode_ = 0;
};

HANDLE HandleOf(StdStream::Which which) noexcept {
    return ::GetStdHandle(which == StdStream::Which::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// `text` with a CR before every LF that has none: the lines as Windows programs end them.
std::string WindowsLines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            lines += '\r';
        }
        lines += text[i];
    }
    return lines;
}

}  // namespace

StdStream::StdStream(Which which) noexcept : which_(which), console_(IsConsoleHandle(HandleOf(which))) {}

void StdStream::Write(std::string_view text, ByteEncoding redirected) const {
    const HANDLE handle = HandleOf(which_);
    if (!IsUsable(handle) || text.empty()) {
        return;
    }
    const std::string lines = WindowsLines(text);
    const DWORD error = console_ ? WriteConsoleText(handle, vcl::Widen(lines, CP_UTF8))
                        : redirected == ByteEncoding::Utf8 ? WriteBytes(handle, lines)
                                                           : WriteBytes(handle, vcl::Utf8ToAnsi(lines));
    if (error != 0) {
        throw ReportWriteError(error);
    }
}

bool StdStream::IsFileWithData() const noexcept {
    const HANDLE handle = HandleOf(which_);
    LARGE_INTEGER size{};
    return IsUsable(handle) && ::GetFileType(handle) == FILE_TYPE_DISK &&
           ::GetFileSizeEx(handle, &size) != 0 && size.QuadPart > 0;
}

bool StdInputIsConsole() noexcept {
    return IsConsoleHandle(::GetStdHandle(STD_INPUT_HANDLE));
}

std::string LocalTimestamp() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

std::size_t StdStream::ConsoleWidth() const noexcept {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_ || ::GetConsoleScreenBufferInfo(HandleOf(which_), &info) == 0 || info.dwSize.X <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(info.dwSize.X);
}

std::optional<paradox::SecretString> AskPassword(const std::string& prompt) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!IsConsoleHandle(input)) {
        return std::nullopt;
    }
    // The prompt goes to the console itself, whatever standard output and error are redirected to.
    const vcl::UniqueFileHandle console(::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                      FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (console) {
        WriteConsoleText(console.get(), vcl::Widen(prompt, CP_UTF8));
    }
    std::vector<wchar_t> typed(256);
    const paradox::ScopeExit wipeTyped(
        [&typed] { paradox::wipeBytes(typed.data(), typed.size() * sizeof(wchar_t)); });
    DWORD count = 0;
    {
        const NoEcho noEcho(input);
        if (::ReadConsoleW(input, typed.data(), static_cast<DWORD>(typed.size()), &count, nullptr) == 0) {
            count = 0;
        }
    }
    if (console) {
        WriteConsoleText(console.get(), L"\r\n");  // the Enter that was not echoed
    }
    std::size_t length = std::min<std::size_t>(count, typed.size());
    while (length > 0 && (typed[length - 1] == L'\r' || typed[length - 1] == L'\n')) {
        --length;
    }
    if (length == 0) {
        return std::nullopt;
    }
    return paradox::SecretString(vcl::Narrow(std::wstring_view(typed.data(), length), kPasswordCodePage));
}

}  // namespace cli
