// Texts and facts the tests take from the running system, never hard-coded: Wine's texts differ
// from Windows'.
#pragma once

#include <windows.h>

#include <string>

namespace win_test {

// GetFullPathNameA of `path`.
std::string fullPath(const std::string& path);

// FormatMessageA's text for `code` without its line break and final period.
std::string systemText(DWORD code);

// The open error the file stream raises for `path` after the system reported `code`.
std::string openErrorText(const std::string& path, DWORD code);

bool runningUnderWine();

// Sets the read-only attribute for its lifetime (so that the scratch folder can be removed after).
class ReadOnlyAttribute {
  public:
    explicit ReadOnlyAttribute(std::string path);
    ~ReadOnlyAttribute();
    ReadOnlyAttribute(const ReadOnlyAttribute&) = delete;
    ReadOnlyAttribute& operator=(const ReadOnlyAttribute&) = delete;

  private:
    std::string path_;
};

// Empty when the system refuses to open the read-only file `path` for writing, as Windows does.
// Otherwise the reason: Wine running as root ignores the attribute (root may write any file). The
// test then cannot show anything; the ctest entry "<program>_unprivileged" runs it as an ordinary
// user and sets TAVREL_REQUIRE_READONLY=1, which turns the skip into a failure.
std::string readOnlyNotEnforced(const std::string& path);

// True under TAVREL_REQUIRE_READONLY=1.
bool readOnlyRequired();

}  // namespace win_test

// Skips the current test (or fails it, under TAVREL_REQUIRE_READONLY=1) where read-only files can be
// written anyway.
#define SKIP_UNLESS_READ_ONLY_ENFORCED(path)                                       \
    do {                                                                           \
        const std::string reasonNotEnforced = win_test::readOnlyNotEnforced(path); \
        if (!reasonNotEnforced.empty()) {                                          \
            if (win_test::readOnlyRequired()) {                                    \
                FAIL() << reasonNotEnforced;                                       \
            }                                                                      \
            GTEST_SKIP() << reasonNotEnforced;                                     \
        }                                                                          \
    } while (false)
