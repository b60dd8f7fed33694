// Runs the console program as a process, the way a script does: standard output and error into files,
// standard input from NUL (no console), and waits for it.
#pragma once

#include <string>
#include <vector>

namespace cli_test {

struct Run {
    unsigned long exitStatus = 0;
    std::string out;  // standard output, as written
    std::string err;  // standard error, as written
};

// tavrelc.exe with `args`, each quoted as the C runtime splits a command line.
Run runTavrelc(const std::vector<std::string>& args);

// The lines of `text`, each without its CR LF, sorted (for rows whose order is the file system's).
std::vector<std::string> sortedLines(const std::string& text);

}  // namespace cli_test
