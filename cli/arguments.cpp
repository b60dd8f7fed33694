#include "arguments.h"

#include <array>

namespace cli {

const char* const kUsage =
    "Usage: tavrelc [options] FOLDER...\r\n"
    "Checks every Paradox table (*.db) in each FOLDER and raises each auto-increment counter that\r\n"
    "lags behind the highest value stored in its table. One line per table on standard output.\r\n"
    "\r\n"
    "Options:\r\n"
    "  --check               write nothing: report a lagging counter as NEEDS REPAIR\r\n"
    "  --recursive           every subfolder too (not hidden or system folders, junctions or\r\n"
    "                        symbolic links)\r\n"
    "  --csv                 the rows as CSV: path,status,counter,highest,message\r\n"
    "  --password-file FILE  passwords for protected tables, one per line\r\n"
    "  --version             the program's version\r\n"
    "  -h, --help, /?        this text\r\n"
    "\r\n"
    "Exit status: 0 every table OK or fixed; 1 --check found a table that needs repair;\r\n"
    "2 a table or folder could not be checked or repaired; 64 the command line is wrong.\r\n";

namespace {

// The options that take no value, and where each sets its flag.
struct Flag {
    const char* name;
    bool Arguments::*member;
};
constexpr std::array kFlags{
    Flag{"--help", &Arguments::help},
    Flag{"-h", &Arguments::help},
    Flag{"/?", &Arguments::help},
    Flag{"--check", &Arguments::check},
    Flag{"--recursive", &Arguments::recursive},
    Flag{"--csv", &Arguments::csv},
    Flag{"--version", &Arguments::version},
};

constexpr const char* kPasswordFile = "--password-file";

bool IsOption(const std::string& arg) {
    return (arg.size() > 1 && arg[0] == '-') || arg == "/?";
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !IsOption(arg)) {
            parsed.folders.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == kPasswordFile || arg.starts_with(std::string(kPasswordFile) + "=")) {
            std::string value;
            if (arg == kPasswordFile) {
                if (i + 1 == args.size()) {
                    throw UsageError(std::string(kPasswordFile) + " needs a file name");
                }
                value = args[++i];
            } else {
                value = arg.substr(std::string(kPasswordFile).size() + 1);
            }
            if (value.empty()) {
                throw UsageError(std::string(kPasswordFile) + " needs a file name");
            }
            parsed.passwordFile = value;
            continue;
        }
        bool known = false;
        for (const Flag& flag : kFlags) {
            if (arg == flag.name) {
                parsed.*flag.member = true;
                known = true;
            }
        }
        if (!known) {
            throw UsageError("unknown option \"" + arg + "\"");
        }
    }
    if (!parsed.help && !parsed.version && parsed.folders.empty()) {
        throw UsageError("no folder given");
    }
    return parsed;
}

}  // namespace cli
