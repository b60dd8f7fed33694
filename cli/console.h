// The console program's standard streams: text out, the progress line, and the password prompt. The
// system's side is in console_win.cpp (the Windows console, files and pipes) and console_posix.cpp (a
// terminal, files and pipes).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/secret_string.h"
#include "byte_encoding.h"

namespace cli {

// A write to standard output failed or fell short (a full disk, a pipe whose reader went away).
// what(): "Cannot write the report: <system text>" (UTF-8). `code` is the system's error code.
class ReportWriteError : public std::runtime_error {
  public:
    explicit ReportWriteError(unsigned long code);
    unsigned long ErrorCode() const noexcept { return code_; }

  private:
    unsigned long code_;
};

// Standard output or standard error. Texts are UTF-8: a console gets them as Unicode (whatever its own
// code page), a file or pipe in the bytes asked for: by default the system's ANSI code page, as every
// other program's redirected output comes, with '?' for a character that code page cannot spell.
// The texts end their lines in LF; on Windows each goes out as CR LF, on POSIX systems as it is.
// Nothing is buffered: a line written is out.
class StdStream {
  public:
    enum class Which { Output, Error };
    explicit StdStream(Which which) noexcept;
    bool IsConsole() const noexcept { return console_; }
    // Writes `text` whole; raises ReportWriteError when the system takes less. Nothing happens when
    // the process has no such stream at all.
    void Write(std::string_view text, ByteEncoding redirected = ByteEncoding::Ansi) const;
    // Writes `text` as far as the stream takes it: for what goes to standard error, where a failure
    // has nowhere else to be told.
    void WriteIfPossible(std::string_view text) const noexcept;
    // True when the stream is a disk file that already holds data (a log appended to with ">>").
    bool IsFileWithData() const noexcept;
    // The console's width in characters; 0 when this is no console.
    std::size_t ConsoleWidth() const noexcept;

  private:
    Which which_;
    bool console_;
};

// True when standard input is a console (a terminal), so that someone may be there to answer.
bool StdInputIsConsole() noexcept;

// One line on a console, redrawn in place: tables done and the folder being read. Shows nothing when
// the stream is no console (redirected into a file or pipe).
class ProgressLine {
  public:
    explicit ProgressLine(const StdStream& stream) noexcept : stream_(stream) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `folderName` is UTF-8; it is shown on one line, as the rows show names (OneLine).
    void Show(std::size_t tablesDone, const std::string& folderName);
    // Blanks the line, so that other output starts at its left margin.
    void Clear() noexcept;

  private:
    const StdStream& stream_;
    std::size_t shown_ = 0;  // characters on the line now
};

// Asks on the console for a password, without echo: `prompt` (UTF-8), then what is typed up to Enter.
// The answer comes as Windows-1252 bytes (on a POSIX terminal, which sends UTF-8: converted where
// Windows-1252 spells it, else the bytes as typed). nullopt when standard input is no console, or the
// answer is empty. The caller decides whether to ask at all.
std::optional<paradox::SecretString> AskPassword(const std::string& prompt);

// The local date and time in ISO 8601, "2026-12-16T02:00:05".
std::string LocalTimestamp();

}  // namespace cli
