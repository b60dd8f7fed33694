// Where tests find the sources and the corpus of real tables, and a scratch folder per test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavrel_test {

// A Unix path from the test environment, as this build's file calls take it: unchanged natively,
// "Z:\..." under Wine (Wine maps the Unix root to drive Z:).
std::string nativePath(const std::string& unixPath);

// The repository's root folder.
std::string sourceDir();

// The folder of real Paradox tables beside the repository, or nullopt when it is not there.
std::optional<std::string> corpusDir();
// Why a corpus test cannot run when corpusDir() is nullopt: the folder it looked in.
std::string noCorpusReason();

// The folder of real table families and lock files beside the corpus, or nullopt when it is not there.
std::optional<std::string> corpusFamilyDir();
// Why a test of it cannot run when corpusFamilyDir() is nullopt: the folder it looked in.
std::string noCorpusFamilyReason();

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // `name` inside the folder, as a string for the file calls.
    std::string file(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

}  // namespace tavrel_test
