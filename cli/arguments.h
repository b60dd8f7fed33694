// The console program's command line: tavrelc [options] FOLDER...
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "row_format.h"

namespace cli {

// The usage text, as --help prints it.
extern const char* const kUsage;

struct Arguments {
    bool help = false;       // --help, -h, /?: print the usage and do nothing else
    bool version = false;    // --version: print "tavrelc <version>" and do nothing else
    bool check = false;      // --check: write nothing, report lagging counters
    bool health = false;     // --health: as --check, and every fault the table files show
    bool locks = false;      // --locks: only the folders' lock files, no table read
    bool recursive = false;  // --recursive: every subfolder too
    bool noPrompt = false;   // --no-prompt: never ask for a password, even on a console
    OutputFormat format = OutputFormat::Text;
    // --password-file, as often as given, in order. Texts are UTF-8, as the command line was typed.
    std::vector<std::string> passwordFiles;
    std::vector<std::string> folders;
};

// A command line that cannot be run: what is wrong, in one line.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Options may come before, between and after the folders; "--" ends them (a folder named "-x" then
// follows it). Raises UsageError for an unknown option, an option without its value, an empty folder
// (in a script, a variable that was never set) or no folder (none is needed with --help or --version).
Arguments ParseArguments(const std::vector<std::string>& args);

}  // namespace cli
