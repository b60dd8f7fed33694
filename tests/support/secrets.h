// The passwords of a test, which are no secret, in the type that the engine and the session take.
#pragma once

#include <string>
#include <vector>

#include "base/secret_string.h"

namespace tavrel_test {

inline std::vector<paradox::SecretString> secrets(const std::vector<std::string>& texts) {
    std::vector<paradox::SecretString> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        out.emplace_back(std::string(text));
    }
    return out;
}

}  // namespace tavrel_test
