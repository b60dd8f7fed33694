/*
 * Turns the program's arguments into an Arguments value in one pass from left to right, and holds
 * the usage text. Each argument is taken as a folder, the "--" marker, --password-file with its
 * value, or an entry of the flag table, tested in that order. Flags only set fields in the value
 * being built. The first argument that cannot be accepted ends the pass with a UsageError, so the
 * caller gets either a complete value or none. Whether a folder was named at all can be told only
 * after the last argument, so that test follows the loop.
 */
#include "arguments.h"

#include <array>

#include "one_line.h"

namespace cli {

// What the program does, the --recursive line and the exit statuses differ between the system that
// repairs and the one that only checks (a POSIX file server, see vcl::kExclusiveOpenHonoured).
#ifdef _WIN32
#define TAVREL_USAGE_WHAT                                                                            \
    "Checks every Paradox table (*.db) in each FOLDER and raises each auto-increment counter that\n" \
    "lags behind the highest value stored in its table. One line per table on standard output.\n"
#define TAVREL_USAGE_RECURSIVE                                                                  \
    "  --recursive           every subfolder too (not hidden or system folders, junctions or\n" \
    "                        symbolic links)\n"
#define TAVREL_USAGE_CONSOLE "console"
#define TAVREL_USAGE_EXIT                                                                            \
    "Exit status: 0 every table OK or fixed; 1 --check found a table that needs repair or one\n"     \
    "that changed during every read, or --health a finding (and no error); 2 a table or folder\n"    \
    "could not be checked or repaired, or the report could not be written; 64 the command line is\n" \
    "wrong, or a password file cannot be read.\n"
#else
#define TAVREL_USAGE_WHAT                                                                       \
    "Checks every Paradox table (*.db) in each FOLDER, with --check or --health, and writes\n"  \
    "nothing: this system cannot see whether a Windows client has a table open, so it cannot\n" \
    "repair (repair with tavrelc.exe on a Windows client). One line per table on standard output.\n"
#define TAVREL_USAGE_RECURSIVE                                                                  \
    "  --recursive           every subfolder too (not hidden folders, whose names begin with\n" \
    "                        '.', or symbolic links)\n"
#define TAVREL_USAGE_CONSOLE "terminal"
#define TAVREL_USAGE_EXIT                                                                            \
    "Exit status: 0 every table OK; 1 --check found a table that needs repair or one that changed\n" \
    "during every read, or --health a finding (and no error); 2 a table or folder could not be\n"    \
    "checked, or the report could not be written;\n"                                                 \
    "64 the command line is wrong, a password file cannot be read, or a repair was asked for\n"      \
    "(neither --check, --health nor --locks).\n"
#endif

// One literal: the compiler joins the adjacent strings and the macros' texts. The macros that
// stand for whole lines must therefore end in a line break themselves, while TAVREL_USAGE_CONSOLE
// is a single word inside a sentence and must not.
const char* const kUsage =
    "Usage: tavrelc [options] FOLDER...\n" TAVREL_USAGE_WHAT
    "\n"
    "Options:\n"
    "  --check               write nothing: report a lagging counter as NEEDS REPAIR\n"
    "  --health              write nothing: report each fault a table's file shows (lagging\n"
    "                        counter, record count, duplicated values, missing .PX or .MB,\n"
    "                        an index out of date or damaged, nearly full) as NEEDS REPAIR\n"
    "                        or WARNING; a table with an auto-increment field is read whole,\n"
    "                        one without is counted from its block headers. Then a row for\n"
    "                        each lock file (PDOXUSRS.LCK, PARADOX.LCK, PDOXUSRS.NET)\n"
    "  --locks               write nothing, read no table: only the rows of the folders' lock\n"
    "                        files (net directory, stamp, tables and users they "
    "record)\n" TAVREL_USAGE_RECURSIVE
    "  --csv                 the rows as CSV: path,status,counter,highest,message\n"
    "  --json                the rows as JSON Lines (UTF-8): one object per row\n"
    "  --password-file FILE  passwords for protected tables, one per line (may be given\n"
    "                        several times)\n"
    "  --no-prompt           never ask for a password (for scheduled tasks)\n"
    "  --version             the program's version\n"
    "  -h, --help, /?        this text\n"
    "\n"
    "A password is asked for only when standard input and standard error are both a " TAVREL_USAGE_CONSOLE
    ".\n" TAVREL_USAGE_EXIT;

#undef TAVREL_USAGE_WHAT
#undef TAVREL_USAGE_RECURSIVE
#undef TAVREL_USAGE_CONSOLE
#undef TAVREL_USAGE_EXIT

namespace {

// --csv and --json: one format per run.
void SetFormat(Arguments& arguments, OutputFormat format) {
    // Text is the default and also means "none chosen yet", so the first choice passes, and so
    // does the same one repeated (--csv --csv). A different second choice raises the error, in
    // either order.
    if (arguments.format != OutputFormat::Text && arguments.format != format) {
        throw UsageError("--csv and --json cannot be given together");
    }
    arguments.format = format;
}

// The options that take no value, and what each sets.
struct Flag {
    const char* name;
    // A plain function pointer: the table's lambdas capture nothing, so they convert to it and the
    // table can be constexpr.
    void (*apply)(Arguments&);
};
// The lookup does not stop at its first match, so a name entered twice would have both actions
// applied. An option listed here also needs its line in kUsage, which is not built from this
// table.
constexpr std::array kFlags{
    Flag{"--help", [](Arguments& a) { a.help = true; }},
    Flag{"-h", [](Arguments& a) { a.help = true; }},
    Flag{"/?", [](Arguments& a) { a.help = true; }},
    Flag{"--check", [](Arguments& a) { a.check = true; }},
    Flag{"--health", [](Arguments& a) { a.health = true; }},
    Flag{"--locks", [](Arguments& a) { a.locks = true; }},
    Flag{"--recursive", [](Arguments& a) { a.recursive = true; }},
    Flag{"--csv", [](Arguments& a) { SetFormat(a, OutputFormat::Csv); }},
    Flag{"--json", [](Arguments& a) { SetFormat(a, OutputFormat::Json); }},
    Flag{"--no-prompt", [](Arguments& a) { a.noPrompt = true; }},
    Flag{"--version", [](Arguments& a) { a.version = true; }},
};

constexpr std::string_view kPasswordFile = "--password-file";

// A lone "-" counts as a folder, and so does an empty argument, which the caller then refuses.
// "/?" is the only slash form, because a POSIX path such as "/data" begins with a slash too. "--"
// counts as an option, so that the parser gets to see it.
bool IsOption(const std::string& arg) {
    return (arg.size() > 1 && arg[0] == '-') || arg == "/?";
}

// The value of --password-file, from "--password-file=FILE" or the argument after it.
std::string PasswordFileValue(const std::vector<std::string>& args, std::size_t& i) {
    // Relies on the caller having matched args[i] as the bare option or as the option followed by
    // "="; the else branch below cuts by length without looking again.
    const std::string& arg = args[i];
    std::string value;
    if (arg == kPasswordFile) {
        if (i + 1 == args.size()) {
            throw UsageError(std::string(kPasswordFile) + " needs a file name");
        }
        // Moves the caller's index onto the value, so that the loop's own step then passes it and
        // it is not read again as a folder. The value is taken whatever it looks like:
        // "--password-file --check" names a file "--check" and sets no flag.
        value = args[++i];
    } else {
        // The option's name has 15 characters and the "=" is one more, so "--password-file=a.txt"
        // is cut at 16 and leaves "a.txt". With nothing after the "=", 16 is the text's full
        // length, for which substr returns an empty string instead of throwing.
        value = arg.substr(kPasswordFile.size() + 1);
    }
    // Reached by both forms: nothing after "=", or an empty next argument.
    if (value.empty()) {
        throw UsageError(std::string(kPasswordFile) + " needs a file name");
    }
    return value;
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Once "--" has been seen, everything is a folder, even "--check" or a second "--".
        if (optionsEnded || !IsOption(arg)) {
            // The number in the message counts folders, not arguments: for --check A "" it is 2.
            if (arg.empty()) {
                // "%DATA%" of a variable never set: running anyway would pass the current folder, or
                // with a careless join the drive's root, which the user never named.
                throw UsageError("folder argument " + std::to_string(parsed.folders.size() + 1) +
                                 " is empty (a variable that was never set?)");
            }
#ifdef _WIN32
            if (arg.find('"') != std::string::npos) {
                // No Windows folder name holds a quote. In cmd, "C:\My Data\" makes the C runtime read \"
                // as a quote inside the argument: C:\My Data" and whatever follows on the line. (On POSIX
                // systems a quote is a legal name character and the shell has done the quoting.)
                throw UsageError("folder argument " + std::to_string(parsed.folders.size() + 1) + " (" +
                                 OneLine(arg) +
                                 ") holds a quote, which no folder name can: end a quoted folder without its "
                                 "backslash (\"C:\\Data\") or with two (\"C:\\Data\\\\\")");
            }
#endif
            parsed.folders.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The "=" belongs to the prefix test: without it "--password-files" would be taken for
        // this option instead of being reported as unknown.
        if (arg == kPasswordFile || arg.starts_with(std::string(kPasswordFile) + "=")) {
            parsed.passwordFiles.push_back(PasswordFileValue(args, i));
            continue;
        }
        bool known = false;
        for (const Flag& flag : kFlags) {
            // Compares the whole text, case included: neither "--Check" nor "--check=1" matches.
            if (arg == flag.name) {
                flag.apply(parsed);
                known = true;
            }
        }
        if (!known) {
            throw UsageError("unknown option \"" + OneLine(arg) + "\"");
        }
    }
    // --help and --version lift only the need for a folder; an unknown option beside them has
    // already raised its error in the loop. Combinations such as --check with --locks are recorded
    // as given, not judged here.
    if (!parsed.help && !parsed.version && parsed.folders.empty()) {
        throw UsageError("no folder given");
    }
    return parsed;
}

}  // namespace cli
