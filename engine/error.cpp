// The engine's error type: one constructor, so one breakpoint catches every error the engine raises.
#include "engine/error.h"

namespace paradox {

namespace {

std::string message(const std::string& path, const std::string& detail) {
    return "Cannot read table \"" + path + "\": " + detail;
}

}  // namespace

Error::Error(Errc code, const std::string& path, const std::string& detail)
    : std::runtime_error(message(path, detail)), code_(code), path_(path) {}

}  // namespace paradox
