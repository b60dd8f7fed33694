// The Windows-1252 table that password files and a POSIX terminal's answers are converted with.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "base/secret_string.h"
#include "cli/windows_1252.h"

namespace {

// Text typed into a password file or at a terminal, in Windows-1252: exact or not at all.
TEST(Windows1252, ConvertsWhatItSpellsAndNothingElse) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"plain", "plain"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xFC\xDF"
         "e"},
        {"\xE2\x82\xAC\xE2\x80\x9C\xC5\xA0", "\x80\x93\x8A"},  // €, left double quote, Š: the 0x80..0x9F row
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         std::nullopt},                  // Ł and ź: not in the code page
        {"\xC3", std::nullopt},          // cut short
        {"\xC0\xAF", std::nullopt},      // overlong '/'
        {"\xED\xA0\x80", std::nullopt},  // a surrogate
        {"\xFC\xDF", std::nullopt},      // already Windows-1252
    };
    for (const auto& [utf8, expected] : cases) {
        SCOPED_TRACE(utf8);
        const std::optional<paradox::SecretString> converted = cli::Utf8ToWindows1252(utf8);
        ASSERT_EQ(converted.has_value(), expected.has_value());
        if (converted) {
            EXPECT_EQ(converted->view(), *expected);
        }
    }
}

}  // namespace
