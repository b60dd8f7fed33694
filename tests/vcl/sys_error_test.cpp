// The system's error texts as messages quote them.
#include "vcl/data/sys_error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "system_texts.h"
#include "vcl/data/exceptions.h"

namespace {

// Returns the system's message for `code` untouched, as the yardstick for what SysErrorMessage
// cuts. No arguments are passed, so inserts must be ignored: a text with placeholders keeps them
// as they are. When the call fails, `length` is 0 and the result is an empty string.
std::string rawText(DWORD code) {
    char buffer[1024] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          code, 0, buffer, sizeof buffer, nullptr);
    return std::string(buffer, length);
}

TEST(SysErrorMessage, CutsTrailingLineBreaksBlanksAndTheFinalPeriod) {
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                             ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
        SCOPED_TRACE(code);
        const std::string raw = rawText(code);
        const std::string text = vcl::SysErrorMessage(code);
        // An assertion, not an expectation: the `text.back()` calls below are undefined on an
        // empty string.
        ASSERT_FALSE(text.empty());
        // The same text, only shorter at the end.
        EXPECT_EQ(raw.compare(0, text.size(), text), 0) << raw;
        const std::string cut = raw.substr(text.size());
        // Also holds when nothing was cut. A raw text ending in ".\r\n" leaves exactly these three
        // characters in `cut`, with a single period among them.
        EXPECT_EQ(cut.find_first_not_of(" \r\n."), std::string::npos) << "cut off: [" << cut << "]";
        EXPECT_LE(std::count(cut.begin(), cut.end(), '.'), 1);
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), '\n');
        EXPECT_NE(text.back(), ' ');
    }
}

TEST(SysErrorMessage, IsEmptyForACodeWithoutText) {
    EXPECT_EQ(vcl::SysErrorMessage(0x2FFFFFFF), "");
}

// The message and code of the EOSError that `call` raises.
template <typename Call>
std::pair<std::string, unsigned long> osErrorOf(Call call) {
    try {
        // An exception of another type is not caught here and fails the test by itself. A call
        // that returns normally is reported below, and the empty pair then fails the caller's
        // comparison too.
        call();
    } catch (const vcl::EOSError& error) {
        return {error.Message(), error.ErrorCode()};
    }
    ADD_FAILURE() << "no EOSError was raised";
    return {};
}

TEST(RaiseOSError, SaysWhatFailedThenTheSystemsTextAndKeepsTheCode) {
    struct Case {
        unsigned long code;
        std::string message;
    };
    // E_OUTOFMEMORY is a negative HRESULT, so it needs the explicit cast: brace initialisation
    // does not allow the narrowing to an unsigned code.
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, "Cannot do it. " + win_test::systemText(ERROR_ACCESS_DENIED)},
        {static_cast<unsigned long>(E_OUTOFMEMORY),
         "Cannot do it. " + win_test::systemText(static_cast<DWORD>(E_OUTOFMEMORY))},
        {0, "Cannot do it"},           // failed without saying why: no "completed successfully" text
        {0x2FFFFFFF, "Cannot do it"},  // no text for the code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(osErrorOf([&] { vcl::RaiseOSError("Cannot do it", c.code); }),
                  std::make_pair(c.message, c.code));
    }
    ::SetLastError(ERROR_SHARING_VIOLATION);
    // No code is passed here: it comes from the thread's last error, set just above.
    EXPECT_EQ(osErrorOf([] { vcl::RaiseLastOSError("Cannot share"); }),
              std::make_pair("Cannot share. " + win_test::systemText(ERROR_SHARING_VIOLATION),
                             static_cast<unsigned long>(ERROR_SHARING_VIOLATION)));
}

}  // namespace
