#include "password_file.h"

#include <windows.h>

#include <optional>
#include <string_view>

#include "engine/scope_exit.h"
#include "engine/secret_string.h"
#include "engine/wipe.h"
#include "vcl/exceptions.h"
#include "vcl/file_stream.h"
#include "vcl/session.h"
#include "vcl/wide_text.h"

namespace cli {

namespace {

// Far more than any list of passwords: a larger file is the wrong file.
constexpr std::int64_t kMaxSize = 1 << 20;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsAscii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// `line` read as UTF-8 and written in Windows-1252; nullopt when it is no valid UTF-8 or has a
// character Windows-1252 lacks.
std::optional<paradox::SecretString> Utf8ToPasswordCodePage(std::string_view line) {
    const int size = static_cast<int>(line.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    const paradox::ScopeExit wipeWide(
        [&wide] { paradox::wipeBytes(wide.data(), wide.size() * sizeof(wchar_t)); });
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, wide.data(), length);
    bool exact = false;
    paradox::SecretString converted(vcl::Narrow(wide, kPasswordCodePage, &exact));
    if (!exact) {
        return std::nullopt;
    }
    return converted;
}

}  // namespace

void AddPasswordsFromFile(const std::string& path, vcl::TSession& session) {
    vcl::TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    const std::int64_t size = stream.Size();
    if (size > kMaxSize) {
        throw vcl::Exception("The password file \"" + path + "\" is larger than 1 MiB");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    paradox::SecretString content;
    {
        // Wiped also when the read fails halfway.
        const paradox::ScopeExit wipeBytes([&bytes] { paradox::wipe(bytes); });
        stream.ReadBuffer(bytes.data(), static_cast<std::int32_t>(size));
        content = paradox::SecretString(std::move(bytes));
    }
    std::string_view rest = content.view();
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
        session.AddPassword(paradox::SecretString(std::string(line)));
        if (!IsAscii(line)) {
            if (std::optional<paradox::SecretString> converted = Utf8ToPasswordCodePage(line)) {
                session.AddPassword(std::move(*converted));
            }
        }
    }
}

}  // namespace cli
