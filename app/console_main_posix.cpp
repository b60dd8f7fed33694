// The console program's start-up on POSIX systems: the command line's bytes to the console front end,
// its result as the exit status.
#include <csignal>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
    // A reader that went away (a pipe into `head`) is a failed write, EPIPE, that the report names and
    // ends the run with exit status 2: not a signal that ends the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
