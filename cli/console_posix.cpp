// The console program's standard streams on POSIX systems: descriptors 1 and 2, a terminal or a file
// or pipe, all of them taking the texts' bytes, lines ending in LF as the texts end them.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/scope_exit.h"
#include "base/wipe.h"
#include "console.h"
#include "windows_1252.h"

namespace cli {

namespace {

int DescriptorOf(StdStream::Which which) noexcept {
    return which == StdStream::Which::Output ? STDOUT_FILENO : STDERR_FILENO;
}

bool IsOpen(int descriptor) noexcept {
    return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

// Writes `bytes` to `descriptor` whole. Returns 0 then, else the errno of the call that failed (ENOSPC
// for a call that took nothing without an error).
int WriteWhole(int descriptor, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Switches echo off on the terminal `descriptor` for its lifetime (the line is still edited and ends
// with Enter).
class NoEcho {
  public:
    explicit NoEcho(int descriptor) noexcept : descriptor_(descriptor) {
        if (::tcgetattr(descriptor_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ICANON;
            changed_ = ::tcsetattr(descriptor_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~NoEcho() {
        if (changed_) {
            ::tcsetattr(descriptor_, TCSAFLUSH, &saved_);
        }
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

  private:
    int descriptor_;
    termios saved_{};
    bool changed_ = false;
};

}  // namespace

StdStream::StdStream(Which which) noexcept : which_(which), console_(::isatty(DescriptorOf(which)) == 1) {}

void StdStream::Write(std::string_view text, ByteEncoding /*redirected*/) const {
    const int descriptor = DescriptorOf(which_);
    if (text.empty() || !IsOpen(descriptor)) {
        return;
    }
    if (const int error = WriteWhole(descriptor, text); error != 0) {
        throw ReportWriteError(static_cast<unsigned long>(error));
    }
}

bool StdStream::IsFileWithData() const noexcept {
    struct stat status {};
    return ::fstat(DescriptorOf(which_), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

std::size_t StdStream::ConsoleWidth() const noexcept {
    winsize size{};
    if (!console_ || ::ioctl(DescriptorOf(which_), TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

bool StdInputIsConsole() noexcept {
    return ::isatty(STDIN_FILENO) == 1;
}

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    }
    return text;
}

std::optional<paradox::SecretString> AskPassword(const std::string& prompt) {
    if (!StdInputIsConsole()) {
        return std::nullopt;
    }
    std::string typed;
    const paradox::ScopeExit wipeTyped([&typed] { paradox::wipe(typed); });
    typed.reserve(256);
    {
        // Echo goes off before the question is out (what was typed ahead is dropped): the answer is
        // never shown, however quickly it comes.
        const NoEcho noEcho(STDIN_FILENO);
        // The prompt goes to standard error, which the caller has found to be the terminal.
        WriteWhole(STDERR_FILENO, prompt);
        // Byte by byte up to the line's end, so that nothing after it is taken from standard input.
        char byte = 0;
        while (typed.size() < 256) {
            const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || byte == '\n') {
                break;
            }
            typed += byte;
        }
        byte = 0;
    }
    WriteWhole(STDERR_FILENO, "\n");  // the Enter that was not echoed
    while (!typed.empty() && (typed.back() == '\r' || typed.back() == '\n')) {
        typed.pop_back();
    }
    if (typed.empty()) {
        return std::nullopt;
    }
    if (std::optional<paradox::SecretString> converted = Utf8ToWindows1252(typed)) {
        return converted;
    }
    return paradox::SecretString(std::move(typed));
}

}  // namespace cli
