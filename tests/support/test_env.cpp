/*
 * Turns test environment variables into folders this build can open, and hands out scratch
 * folders. Each variable goes through environment(), which throws when it is missing, and then
 * nativePath(). The corpus lookups also want a MANIFEST.md and give nullopt without one, so a
 * missing corpus is an answer a test can act on, while a missing variable is an error.
 */
#include "test_env.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tavrel_test {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so no caller gets an empty path.
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string("test environment variable ") + name + " is not set");
    }
    return value;
}

}  // namespace

std::string nativePath(const std::string& unixPath) {
#ifdef _WIN32
    // Only absolute Unix paths change: /home/a becomes Z:\home\a.
    if (!unixPath.empty() && unixPath.front() == '/') {
        std::string path = "Z:" + unixPath;
        for (char& c : path) {
            if (c == '/') {
                c = '\\';
            }
        }
        return path;
    }
#endif
    return unixPath;
}

std::string sourceDir() {
    return nativePath(environment("TAVREL_SOURCE_DIR"));
}

namespace {

// The folder a test environment variable names, when it holds a MANIFEST.md.
std::optional<std::string> manifestDir(const char* variable) {
    const std::string dir = nativePath(environment(variable));
    std::error_code error;
    // The error_code overload gives false for a folder that is missing or unreadable, where the
    // other would throw.
    if (!std::filesystem::is_regular_file(std::filesystem::path(dir) / "MANIFEST.md", error)) {
        return std::nullopt;
    }
    return dir;
}

}  // namespace

std::optional<std::string> corpusDir() {
    return manifestDir("TAVREL_CORPUS_DIR");
}

std::string noCorpusReason() {
    return "the corpus of real tables is not there (no MANIFEST.md in TAVREL_CORPUS_DIR, " +
           nativePath(environment("TAVREL_CORPUS_DIR")) + ")";
}

std::optional<std::string> corpusFamilyDir() {
    return manifestDir("TAVREL_CORPUS_FAMILY_DIR");
}

std::string noCorpusFamilyReason() {
    return "the corpus of table families is not there (no MANIFEST.md in TAVREL_CORPUS_FAMILY_DIR, " +
           nativePath(environment("TAVREL_CORPUS_FAMILY_DIR")) + ")";
}

TempDir::TempDir() {
    // Process ids repeat between runs under Wine, so the name also takes the clock and a counter.
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("tavrel-test-" + std::to_string(ticks) + "-" + std::to_string(counter++));
        // False means the name is already taken, so the loop goes on with the next counter value;
        // other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A destructor must not throw, so a folder that cannot be removed stays behind silently.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return (path_ / name).string();
}

}  // namespace tavrel_test
