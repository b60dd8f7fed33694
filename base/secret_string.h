// A password, or any text that must not linger in memory after use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace paradox {

// Owns a secret text and overwrites its bytes (wipe.h) when it goes, when it is moved from and when
// it is assigned another. Move-only, so that the text has exactly one owner and every copy of its
// bytes that the program made is accounted for.
//
// The bytes are taken from a std::string by move; what the move leaves behind in that string (a
// short string's bytes stay in the string object itself) is wiped too.
class SecretString {
  public:
    SecretString() noexcept = default;
    explicit SecretString(std::string&& text) noexcept;
    ~SecretString();

    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(SecretString&& other) noexcept;
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;

    std::string_view view() const noexcept { return text_; }
    const char* c_str() const noexcept { return text_.c_str(); }
    std::size_t size() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }

  private:
    std::string text_;
};

}  // namespace paradox
