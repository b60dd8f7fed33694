#include "argument_cases.h"

#include <gtest/gtest.h>

namespace cli_test {

namespace {

// `text` as expected: all of it, or its start (of which an empty one means nothing written).
void expectText(const std::string& text, const std::string& expected, ArgumentTexts texts) {
    if (texts == ArgumentTexts::Whole || expected.empty()) {
        EXPECT_EQ(text, expected);
    } else {
        EXPECT_EQ(text.substr(0, expected.size()), expected);
    }
}

}  // namespace

void expectArgumentCases(std::span<const ArgumentCase> cases,
                         ArgumentTexts texts,
                         const std::function<void(const Run&)>& also) {
    for (const ArgumentCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " [" + arg + "]";
        }
        SCOPED_TRACE("tavrelc" + shown);
        const Run run = runTavrelc(c.args);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        expectText(run.out, c.out, texts);
        // A summary (into a file here) carries the date; a usage error does not.
        const bool summary = c.exitStatus != 64 && !c.err.empty();
        expectText(summary ? undated(run.err) : run.err, c.err, texts);
        if (also) {
            also(run);
        }
    }
}

}  // namespace cli_test
