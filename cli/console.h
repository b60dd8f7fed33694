// The console program's standard streams: text out, the progress line, and the password prompt.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Standard output or standard error. Texts are in the system's ANSI code page, as paths are: a console
// gets them as Unicode (its own code page may be another, the OEM one), a file or pipe gets the bytes
// unchanged. Nothing is buffered: a line written is out.
class StdStream {
  public:
    explicit StdStream(DWORD which) noexcept;
    bool IsConsole() const noexcept { return console_; }
    void Write(std::string_view text) const;
    // The console's width in characters; 0 when this is no console.
    std::size_t ConsoleWidth() const noexcept;

  private:
    HANDLE handle_;
    bool console_;
};

// One line on a console, redrawn in place: tables done and the folder being read. Shows nothing when
// the stream is no console (redirected into a file or pipe).
class ProgressLine {
  public:
    explicit ProgressLine(const StdStream& stream) noexcept : stream_(stream) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(std::size_t tablesDone, const std::string& folder);
    // Blanks the line, so that other output starts at its left margin.
    void Clear() noexcept;

  private:
    const StdStream& stream_;
    std::size_t shown_ = 0;  // characters on the line now
};

// Asks on the console for a password, without echo: `prompt`, then what is typed up to Enter. The
// answer comes as Windows-1252 bytes. nullopt when standard input is no console, or the answer is empty.
std::optional<std::string> AskPassword(const std::string& prompt);

}  // namespace cli
