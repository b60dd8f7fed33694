// The pass over copies of the corpus of real tables, with the counters of the tables that have an
// auto-increment field and records lowered first. The expected values come from the corpus's
// MANIFEST.md (figures read by a separate byte reader and checked against pxlib), not from our engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "corpus_manifest.h"
#include "engine/error.h"
#include "file_bytes.h"
#include "password_dialog_driver.h"
#include "recording_report.h"
#include "repair/folder_scan.h"
#include "skip_or_fail.h"
#include "test_env.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/session.h"
#include "vcl/data/table.h"

namespace {

namespace fs = std::filesystem;
using repair_test::RecordingReport;

struct Corpus {
    std::map<std::string, std::int32_t> highest;  // tables with an auto-increment field and records
    std::set<std::string> encrypted;
    std::set<std::string> tables;  // every .db listed
};

Corpus readManifest(const std::string& dir) {
    Corpus corpus;
    for (const tavrel_test::CorpusTable& table : tavrel_test::readCorpusManifest(dir)) {
        corpus.tables.insert(table.file);
        if (table.encrypted) {
            corpus.encrypted.insert(table.file);
        }
        if (table.autoInc && table.autoInc->highest) {
            corpus.highest[table.file] = static_cast<std::int32_t>(*table.autoInc->highest);
        }
    }
    return corpus;
}

// The path below `root`, with forward slashes, as the manifest writes it.
std::string relativeName(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).generic_string();
}

class CorpusScanTest : public testing::TestWithParam<std::int32_t> {};

// Lowered counter, as an offset from the highest value (0 and below: an absolute value).
std::int32_t lowered(std::int32_t highest, std::int32_t param) {
    return param == 1 ? highest - 1 : param;
}

TEST_P(CorpusScanTest, EveryLaggingCounterIsRaisedToTheHighestValueAndNothingElseChanges) {
    const auto corpusDir = tavrel_test::corpusDir();
    if (!corpusDir) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const Corpus corpus = readManifest(*corpusDir);
    ASSERT_EQ(corpus.highest.size(), 17u)
        << "the manifest lists 17 tables with an auto-increment field and records";
    ASSERT_FALSE(corpus.encrypted.empty());

    const tavrel_test::TempDir work;
    const fs::path root = work.path() / "corpus";
    const fs::path setAside = work.path() / "set-aside";
    fs::copy(*corpusDir, root, fs::copy_options::recursive);
    fs::create_directory(setAside);

    // Lower the counters, then keep every file's bytes as they now are.
    std::map<std::string, win_test::Bytes> before;
    for (const auto& [table, highest] : corpus.highest) {
        const std::string path = (root / table).string();
        win_test::writeFile(path,
                            win_test::withCounter(win_test::readFile(path), lowered(highest, GetParam())));
    }
    std::set<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            before[relativeName(entry.path(), root)] = win_test::readFile(entry.path().string());
            folders.insert(entry.path().parent_path());
        }
    }

    // Pass over every folder. The protected tables of the corpus have the password "123": the first
    // one brings up the password dialog, answered here; the session keeps the password for the others.
    // Any other error ends a pass: the table is set aside and the pass runs again over the rest (tables
    // already seen then count as seen), and the test fails.
    vcl::Session().RemoveAllPasswords();
    tavrel_test::PasswordDialogDriver passwordDialog({tavrel_test::DialogAnswer::Ok("123")});
    vcl::TTable table;
    std::map<std::string, std::string> status;  // relative path -> first status seen
    std::map<std::string, fs::path> setAsidePaths;
    for (const fs::path& folder : folders) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            RecordingReport report;
            std::optional<vcl::EDBEngineError> failure;
            try {
                repair::ScanFolder(folder.string(), report, table);
            } catch (const vcl::EDBEngineError& error) {
                failure = error;
            }
            for (const auto& row : report.rows) {
                status.emplace(relativeName(folder / row.name, root), row.status);
            }
            if (!failure) {
                break;
            }
            ASSERT_FALSE(report.rows.empty());
            const std::string failed = relativeName(folder / report.rows.back().name, root);
            SCOPED_TRACE(failed + ": " + failure->Message());
            EXPECT_EQ(report.rows.back().status, "");
            ADD_FAILURE() << "the pass ended with an error";
            const fs::path aside = setAside / std::to_string(setAsidePaths.size());
            fs::rename(folder / report.rows.back().name, aside);
            setAsidePaths[failed] = aside;
        }
    }

    // Every table of the manifest had its turn.
    std::set<std::string> seen;
    for (const auto& [name, unused] : status) {
        seen.insert(name);
    }
    EXPECT_EQ(seen, corpus.tables);

    int fixed = 0;
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        const auto aside = setAsidePaths.find(name);
        const std::string path =
            aside != setAsidePaths.end() ? aside->second.string() : (root / name).string();
        const auto highest = corpus.highest.find(name);
        const auto rowStatus = status.find(name);
        win_test::Bytes expected = bytes;
        if (aside != setAsidePaths.end()) {
            EXPECT_EQ(rowStatus->second, "");
        } else if (highest != corpus.highest.end()) {
            EXPECT_EQ(rowStatus->second, repair::kStatusFixed);
            expected = win_test::withCounter(bytes, highest->second);
            ++fixed;
        } else if (rowStatus != status.end()) {
            EXPECT_EQ(rowStatus->second, repair::kStatusOk);
        }
        EXPECT_TRUE(win_test::readFile(path) == expected) << "bytes changed";
    }
    EXPECT_EQ(fixed, static_cast<int>(corpus.highest.size())) << "the password-protected one included";
    EXPECT_EQ(passwordDialog.Seen().size(), 1u) << "one dialog for all the protected tables";
    EXPECT_EQ(passwordDialog.Unexpected(), 0);
}

// 1: one below the highest value; 0; a negative number.
INSTANTIATE_TEST_SUITE_P(LoweredCounters, CorpusScanTest, testing::Values(1, 0, -1000));

}  // namespace
