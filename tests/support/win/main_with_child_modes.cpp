// Entry point of the Windows test programs that need a second process. Besides running the tests,
// the program serves as the "other program" of the sharing tests when started with a child-mode
// argument (see other_process.h).
#include <gtest/gtest.h>
#include <windows.h>

#include "other_process.h"

int main(int argc, char** argv) {
    // A failing test must never wait on a system error dialog: under Wine nobody would close it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (const int childExit = win_test::runChildMode(argc, argv); childExit >= 0) {
        return childExit;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
