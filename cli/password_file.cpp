#include "password_file.h"

#include <windows.h>

#include <string_view>

#include "engine/wipe.h"
#include "vcl/exceptions.h"
#include "vcl/file_stream.h"
#include "vcl/session.h"
#include "vcl/sys_error.h"
#include "vcl/wide_text.h"

namespace cli {

namespace {

// Far more than any list of passwords: a larger file is the wrong file.
constexpr LONGLONG kMaxSize = 1 << 20;

// The code page of Paradox passwords in Western installations.
constexpr UINT kPasswordCodePage = 1252;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Overwrites the string's bytes when it goes.
class WipedString {
  public:
    WipedString() = default;
    explicit WipedString(std::size_t size) : text_(size, '\0') {}
    ~WipedString() { paradox::wipe(text_); }
    WipedString(const WipedString&) = delete;
    WipedString& operator=(const WipedString&) = delete;
    std::string& get() noexcept { return text_; }

  private:
    std::string text_;
};

// Overwrites the wide string's characters when it goes.
class WipedWide {
  public:
    explicit WipedWide(std::wstring text) : text_(std::move(text)) {}
    ~WipedWide() { paradox::wipeBytes(text_.data(), text_.size() * sizeof(wchar_t)); }
    WipedWide(const WipedWide&) = delete;
    WipedWide& operator=(const WipedWide&) = delete;
    const std::wstring& get() const noexcept { return text_; }

  private:
    std::wstring text_;
};

bool IsAscii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// `line` read as UTF-8 and written in Windows-1252 into `out`; false when it is no valid UTF-8 or has
// a character Windows-1252 lacks.
bool Utf8ToPasswordCodePage(std::string_view line, WipedString& out) {
    const int size = static_cast<int>(line.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, wide.data(), length);
    const WipedWide held(std::move(wide));
    bool exact = false;
    out.get() = vcl::Narrow(held.get(), kPasswordCodePage, &exact);
    return exact;
}

}  // namespace

void AddPasswordsFromFile(const std::string& path, vcl::TSession& session) {
    vcl::TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(stream.Handle(), &size) == 0) {
        const DWORD error = ::GetLastError();
        throw vcl::EOSError(
            "Cannot read the size of the password file \"" + path + "\": " + vcl::SysErrorMessage(error),
            error);
    }
    if (size.QuadPart > kMaxSize) {
        throw vcl::Exception("The password file \"" + path + "\" is larger than 1 MiB");
    }
    WipedString content(static_cast<std::size_t>(size.QuadPart));
    stream.ReadBuffer(content.get().data(), static_cast<std::int32_t>(size.QuadPart));
    std::string_view rest = content.get();
    if (rest.starts_with(kUtf8ByteOrderMark)) {
        rest.remove_prefix(kUtf8ByteOrderMark.size());
    }
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        WipedString password(line.size());
        password.get().assign(line);
        session.AddPassword(paradox::SecretString(std::move(password.get())));
        WipedString converted;
        if (!IsAscii(line) && Utf8ToPasswordCodePage(line, converted)) {
            session.AddPassword(paradox::SecretString(std::move(converted.get())));
        }
    }
}

}  // namespace cli
