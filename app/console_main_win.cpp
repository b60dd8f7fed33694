// The console program's start-up: the command line to the console front end, its result as the exit
// status.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/run.h"
#include "vcl/data/wide_text.h"

// The wide entry point: the command line as typed, in UTF-16. The narrow one would hand over the
// arguments in the ANSI code page, with a look-alike for each character it cannot spell ("Łódź" as
// "Lodz"), which may name another folder.
int wmain(int argc, wchar_t** argv) {
    // A batch run has nobody to answer a dialog: no box for a drive without a disk, or for a crash.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(vcl::Narrow(argv[i], CP_UTF8));
    }
    return cli::Run(args);
}
