// The console program: the pass of the window program over the folders a command line names, for
// scripts and scheduled tasks.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Exit statuses.
inline constexpr int kExitOk = 0;  // every table OK or fixed
// --check found a table that needs repair or one that kept changing, --health a finding; no error.
inline constexpr int kExitNeedsRepair = 1;
// A table or folder could not be checked or repaired, or the report could not be written.
inline constexpr int kExitErrors = 2;
inline constexpr int kExitUsage = 64;  // the command line is wrong, the password file unreadable, or a repair
                                       // asked where no exclusive open exists (POSIX systems)

// Runs the program on `args` (the command line without the program's name) with the process's
// standard streams; returns the exit status. Every table is checked: an error is that table's row,
// and the pass goes on.
int Run(const std::vector<std::string>& args);

}  // namespace cli
