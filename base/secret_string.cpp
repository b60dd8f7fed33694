/*
 * Keeps a secret in one buffer at a time, wiping whatever a move leaves behind.
 */
#include "base/secret_string.h"

#include <utility>

#include "base/wipe.h"

namespace paradox {

SecretString::SecretString(std::string&& text) noexcept : text_(std::move(text)) {
    wipe(text);
}

SecretString::~SecretString() {
    wipe(text_);
}

SecretString::SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) {
    wipe(other.text_);
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
    if (this != &other) {
        // The old secret goes first: the move may free its buffer with the bytes still in it.
        wipe(text_);
        text_ = std::move(other.text_);
        wipe(other.text_);
    }
    return *this;
}

}  // namespace paradox
