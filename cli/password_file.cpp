#include "password_file.h"

#include <windows.h>

#include <string_view>

#include "engine/wipe.h"
#include "vcl/exceptions.h"
#include "vcl/file_stream.h"
#include "vcl/session.h"

namespace cli {

namespace {

// Far more than any list of passwords: a larger file is the wrong file.
constexpr DWORD kMaxSize = 1u << 20;

// Overwrites the string's bytes when it goes.
class WipedString {
  public:
    explicit WipedString(std::size_t size) : text_(size, '\0') {}
    ~WipedString() { paradox::wipe(text_); }
    WipedString(const WipedString&) = delete;
    WipedString& operator=(const WipedString&) = delete;
    std::string& get() noexcept { return text_; }

  private:
    std::string text_;
};

}  // namespace

void AddPasswordsFromFile(const std::string& path, vcl::TSession& session) {
    vcl::TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    DWORD high = 0;
    const DWORD size = ::GetFileSize(stream.Handle(), &high);
    if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxSize) {
        throw vcl::Exception("The password file \"" + path + "\" is larger than 1 MiB");
    }
    WipedString content(size);
    stream.ReadBuffer(content.get().data(), static_cast<std::int32_t>(size));
    std::string_view rest = content.get();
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
    }
}

}  // namespace cli
