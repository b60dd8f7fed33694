#include "console.h"

#include <algorithm>
#include <vector>

#include "engine/wipe.h"
#include "vcl/handles.h"

namespace cli {

namespace {

// The code page of password files and answers: Paradox tables of Western installations use it.
constexpr UINT kPasswordCodePage = 1252;

bool IsConsoleHandle(HANDLE handle) noexcept {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

std::wstring Widen(std::string_view text, UINT codePage) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0)), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

void WriteConsoleText(HANDLE console, const std::wstring& text) {
    DWORD written = 0;
    ::WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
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

}  // namespace

StdStream::StdStream(DWORD which) noexcept
    : handle_(::GetStdHandle(which)), console_(IsConsoleHandle(handle_)) {}

void StdStream::Write(std::string_view text) const {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    if (console_) {
        WriteConsoleText(handle_, Widen(text, CP_ACP));
        return;
    }
    // A closed pipe (the reader went away) loses the rest: there is nobody to tell.
    while (!text.empty()) {
        DWORD written = 0;
        if (::WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 ||
            written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

std::size_t StdStream::ConsoleWidth() const noexcept {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_ || ::GetConsoleScreenBufferInfo(handle_, &info) == 0 || info.dwSize.X <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(info.dwSize.X);
}

void ProgressLine::Show(std::size_t tablesDone, const std::string& folder) {
    const std::size_t width = stream_.ConsoleWidth();
    if (width < 2) {
        return;
    }
    std::string line =
        std::to_string(tablesDone) + (tablesDone == 1 ? " table" : " tables") + " done, reading ";
    // The end of the folder's path is the part that tells where the pass is; the last column stays
    // free, so that the console does not wrap.
    const std::size_t room = width - 1;
    if (line.size() + folder.size() > room) {
        const std::string ellipsis = "...";
        const std::size_t keep =
            room > line.size() + ellipsis.size() ? room - line.size() - ellipsis.size() : 0;
        line += ellipsis + folder.substr(folder.size() - keep);
        line.resize(std::min(line.size(), room));
    } else {
        line += folder;
    }
    std::string text = "\r" + line;
    if (line.size() < shown_) {
        text += std::string(shown_ - line.size(), ' ') + "\r" + line;
    }
    stream_.Write(text);
    shown_ = line.size();
}

void ProgressLine::Clear() noexcept {
    if (shown_ == 0) {
        return;
    }
    try {
        stream_.Write("\r" + std::string(shown_, ' ') + "\r");
    } catch (...) {
        // No memory for a line of blanks: the line stays.
    }
    shown_ = 0;
}

std::optional<std::string> AskPassword(const std::string& prompt) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!IsConsoleHandle(input)) {
        return std::nullopt;
    }
    // The prompt goes to the console itself, whatever standard output and error are redirected to.
    const vcl::UniqueFileHandle console(::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                      FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (console) {
        WriteConsoleText(console.get(), Widen(prompt, CP_ACP));
    }
    std::vector<wchar_t> typed(256);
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
    std::size_t length = count;
    while (length > 0 && (typed[length - 1] == L'\r' || typed[length - 1] == L'\n')) {
        --length;
    }
    std::optional<std::string> password;
    if (length > 0) {
        const int size = static_cast<int>(length);
        password.emplace(static_cast<std::size_t>(::WideCharToMultiByte(kPasswordCodePage, 0, typed.data(),
                                                                        size, nullptr, 0, nullptr, nullptr)),
                         '\0');
        ::WideCharToMultiByte(kPasswordCodePage, 0, typed.data(), size, password->data(),
                              static_cast<int>(password->size()), nullptr, nullptr);
    }
    paradox::wipeBytes(typed.data(), typed.size() * sizeof(wchar_t));
    return password;
}

}  // namespace cli
