#include "password_file.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/scope_exit.h"
#include "base/wipe.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/file_stream.h"
#include "vcl/data/session.h"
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

namespace {

// The passwords of the open password file `stream`, named `path`, read to its end.
void AddPasswordsFromStream(const std::string& path, vcl::TFileStream& stream, vcl::TSession& session) {
    // Read to its end, not to the size the system gives: a pipe (a shell's <(...), /dev/stdin) has
    // none. One buffer, allocated once, so that no copy of the secret is left behind in a buffer given
    // back while the text grows; it is wiped whole, also when a read or a check fails halfway.
    std::string bytes(static_cast<std::size_t>(kMaxSize) + 1, '\0');
    const paradox::ScopeExit wipeBytes([&bytes] { paradox::wipe(bytes); });
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::int32_t read =
            stream.Read(bytes.data() + got, static_cast<std::int32_t>(bytes.size() - got));
        if (read <= 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    if (got > static_cast<std::size_t>(kMaxSize)) {
        throw vcl::Exception("The password file \"" + path + "\" is larger than 1 MiB");
    }
    // A read that failed before the end of a file of known size. (A pipe has no size: 0 on POSIX
    // systems. Windows gives none for a pipe, which is an error here, as it has always been there.)
    if (static_cast<std::int64_t>(got) < stream.Size()) {
        throw vcl::EReadError("Cannot read the password file \"" + path + "\" to its end");
    }
    bytes.resize(got);
    const paradox::SecretString content(std::move(bytes));
    std::vector<paradox::SecretString> passwords = PasswordsOf(content.view());
    if (passwords.empty()) {
        // Empty, or only blank lines: every protected table would fail as if no file had been given.
        throw vcl::Exception("The password file \"" + path + "\" holds no password");
    }
    for (paradox::SecretString& password : passwords) {
        session.AddPassword(std::move(password));
    }
}

}  // namespace

void AddPasswordsFromFile(const std::string& path, vcl::TSession& session) {
#ifndef _WIN32
    // A POSIX system opens a folder for reading, and only the read fails; Windows refuses to open one,
    // with an error that names it. (Here the name is bytes: no conversion can fail on the way.)
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw vcl::Exception("The password file \"" + path + "\" is a folder, not a file");
    }
#endif
    vcl::TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyWrite, vcl::TFileStream::Kind::AnyFile);
    AddPasswordsFromStream(path, stream, session);
}

}  // namespace cli
