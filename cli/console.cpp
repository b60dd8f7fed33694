// What the console program's streams do the same way on every system: the error of a lost report,
// writes that may fail, and the progress line.
#include <algorithm>

#include "console.h"
#include "one_line.h"
#include "vcl/data/sys_error.h"
#include "vcl/data/text_encoding.h"

namespace cli {

ReportWriteError::ReportWriteError(unsigned long code)
    : std::runtime_error("Cannot write the report: " + vcl::AnsiToUtf8(vcl::SysErrorMessage(code))),
      code_(code) {}

void StdStream::WriteIfPossible(std::string_view text) const noexcept {
    try {
        Write(text);
    } catch (...) {
        // Standard error itself failed (or no memory for the text): nowhere left to say so.
    }
}

void ProgressLine::Show(std::size_t tablesDone, const std::string& folderName) {
    const std::size_t width = stream_.ConsoleWidth();
    if (width < 2) {
        return;
    }
    // On one line as the rows are: an escape sequence in a folder's name must not reach the terminal,
    // and a line break would leave half a line behind that the next redraw cannot reach.
    const std::string folder = OneLine(folderName);
    std::string line =
        std::to_string(tablesDone) + (tablesDone == 1 ? " table" : " tables") + " done, reading ";
    // The end of the folder's path is the part that tells where the pass is; the last column stays
    // free, so that the console does not wrap.
    const std::size_t room = width - 1;
    if (line.size() + folder.size() > room) {
        const std::string ellipsis = "...";
        const std::size_t keep =
            room > line.size() + ellipsis.size() ? room - line.size() - ellipsis.size() : 0;
        std::size_t from = folder.size() - keep;
        // Not from inside a character: UTF-8 continuation bytes are 10xxxxxx.
        while (from < folder.size() && (static_cast<unsigned char>(folder[from]) & 0xC0) == 0x80) {
            ++from;
        }
        line += ellipsis + folder.substr(from);
        line.resize(std::min(line.size(), room));
    } else {
        line += folder;
    }
    std::string text = "\r" + line;
    if (line.size() < shown_) {
        text += std::string(shown_ - line.size(), ' ') + "\r" + line;
    }
    stream_.WriteIfPossible(text);
    shown_ = line.size();
}

void ProgressLine::Clear() noexcept {
    if (shown_ == 0) {
        return;
    }
    try {
        stream_.WriteIfPossible("\r" + std::string(shown_, ' ') + "\r");
    } catch (...) {
        // No memory for a line of blanks: the line stays.
    }
    shown_ = 0;
}

}  // namespace cli
