// The console program's start-up: the command line to the console front end, its result as the exit
// status.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
    // A batch run has nobody to answer a dialog: no box for a drive without a disk, or for a crash.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::Run(args);
}
