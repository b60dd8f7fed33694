// The system's error texts as messages quote them.
#include "vcl/sys_error.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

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
        ASSERT_FALSE(text.empty());
        // The same text, only shorter at the end.
        EXPECT_EQ(raw.compare(0, text.size(), text), 0) << raw;
        const std::string cut = raw.substr(text.size());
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

}  // namespace
