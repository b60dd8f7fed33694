// The console program's start-up on POSIX systems: the command line's bytes to the console front end,
// its result as the exit status.
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
