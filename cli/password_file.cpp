#include "password_file.h"

#include <optional>
#include <string_view>

#include "engine/scope_exit.h"
#include "engine/wipe.h"
#include "vcl/exceptions.h"
#include "vcl/file_stream.h"
#include "vcl/session.h"
#include "windows_1252.h"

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

}  // namespace

std::vector<paradox::SecretString> PasswordsOf(std::string_view content) {
    std::vector<paradox::SecretString> passwords;
    if (content.starts_with(kUtf8ByteOrderMark)) {
        content.remove_prefix(kUtf8ByteOrderMark.size());
    }
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        passwords.emplace_back(std::string(line));
        if (!IsAscii(line)) {
            if (std::optional<paradox::SecretString> converted = Utf8ToWindows1252(line)) {
                passwords.push_back(std::move(*converted));
            }
        }
    }
    return passwords;
}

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
    for (paradox::SecretString& password : PasswordsOf(content.view())) {
        session.AddPassword(std::move(password));
    }
}

}  // namespace cli
