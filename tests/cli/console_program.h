// Runs the console program as a process, the way a script or a scheduled task does, and waits for it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct Run {
    unsigned long exitStatus = 0;
    std::string out;  // standard output, as written (empty when it went elsewhere than a file)
    std::string err;  // standard error, as written (empty when it went to the console)
    // POSIX: what appeared on the terminal the program ran on (Streams::inFromConsole).
    std::string terminal;
};

// Where the program's standard streams lead. By default: input from NUL, output and error into files,
// as in a script whose output is redirected.
struct Streams {
    // Standard input (and, with errToConsole, standard error) on this process's console, which is made
    // when there is none: as in a console window, or in a scheduled task's unseen console.
    bool inFromConsole = false;
    bool errToConsole = false;
    // POSIX: typed on that terminal before the program starts (Windows: typeIntoConsole).
    std::string typed;
    // POSIX: `typed` is typed again every half second until the program ends, whether or not it asked:
    // a program that reads the terminal unasked gets its answer instead of waiting for ever.
    bool typeUnasked = false;
    // Standard output appended to this existing file or device (a Windows path, e.g. "Z:\dev\full"),
    // as cmd's ">>" does, instead of into a file that is read back.
    std::string outTo;
    // Standard output into a pipe whose reading end is closed before the program starts, as with
    // "| more" ended early.
    bool outToClosedPipe = false;
    // The program's current folder; empty: this process's.
    std::string currentFolder;
    // POSIX: standard input from a pipe that holds these bytes and then ends (as `printf ... |` gives
    // it), instead of /dev/null. Not with inFromConsole.
    std::string pipedInput;
    // POSIX: the width of the terminal in columns (inFromConsole or errToConsole); 0 leaves the
    // pseudo-terminal's own, which is 0: no progress line then.
    unsigned short terminalColumns = 0;
};

// tavrelc.exe with `args` (UTF-8), each quoted as the C runtime splits a command line; natively the
// tavrelc program with `args` as they are.
Run runTavrelc(const std::vector<std::string>& args, const Streams& streams = {});

// The lines of `text`, each without its CR LF (or LF), sorted (for rows whose order is the file system's).
std::vector<std::string> sortedLines(const std::string& text);

// The summary in `err` without the date and time before it ("2026-12-16T02:00:05 "), which a summary
// written to a file carries; a missing or malformed date is a test failure.
std::string undated(const std::string& err);

// Windows: types `text` into this process's console input, as if at the keyboard; its Enter is "\r".
void typeIntoConsole(const std::wstring& text);

// Windows: empties this process's console input.
void flushConsoleInput();

}  // namespace cli_test
