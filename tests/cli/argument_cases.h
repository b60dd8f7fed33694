// Command lines of the console program and what each must give: run one by one as a script runs them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console_program.h"

namespace cli_test {

struct ArgumentCase {
    std::vector<std::string> args;
    unsigned long exitStatus;
    // Standard output and standard error as written, a summary without its date and time; each whole
    // or how it starts (ArgumentTexts). An empty one means nothing written.
    std::string out;
    std::string err;
};

enum class ArgumentTexts { Whole, Start };

// Runs tavrelc with each case's arguments and expects its exit status and texts; `also` is called with
// each run for what a platform's cases expect besides.
void expectArgumentCases(std::span<const ArgumentCase> cases,
                         ArgumentTexts texts,
                         const std::function<void(const Run&)>& also = {});

}  // namespace cli_test
