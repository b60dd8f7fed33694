#include "run.h"

#include <array>
#include <exception>

#include "arguments.h"
#include "console.h"
#include "engine/wipe.h"
#include "password_file.h"
#include "repair/folder_scan.h"
#include "row_format.h"
#include "vcl/session.h"
#include "vcl/table.h"

namespace cli {

namespace {

using repair::Outcome;

// The summary's tallies, and which one each outcome counts in.
enum Tally { kOk, kFixed, kNeedRepair, kErrors, kTallies };
constexpr std::array<Tally, 5> kTallyOf{
    kOk,          // Outcome::Ok
    kFixed,       // Outcome::Fixed
    kNeedRepair,  // Outcome::NeedsRepair
    kErrors,      // Outcome::WriteFailed
    kErrors,      // Outcome::Failed
};
static_assert(static_cast<std::size_t>(Outcome::Failed) + 1 == kTallyOf.size(), "one tally per outcome");

// The rows as lines (or CSV records) on standard output, each written as soon as its table is done,
// with the progress line on a console's standard error.
class ConsoleReport final : public repair::ScanReport {
  public:
    ConsoleReport(const StdStream& out, ProgressLine& progress, bool csv) noexcept
        : out_(out), progress_(progress), csv_(csv) {}

    std::size_t AppendRow(const std::string&) override { return rows_++; }
    void SetStatus(std::size_t, const std::string&) override {}
    void RowFinished(std::size_t, const repair::TableResult& result) override {
        progress_.Clear();
        out_.Write(csv_ ? CsvLine(result) : TextLine(result));
        ++tallies_[kTallyOf[static_cast<std::size_t>(result.outcome)]];
        progress_.Show(rows_, folder_);
    }
    void FolderStarted(const std::string& folder) override {
        folder_ = folder;
        progress_.Show(rows_, folder_);
    }

    std::string Summary() const {
        return std::to_string(rows_) + (rows_ == 1 ? " table: " : " tables: ") +
               std::to_string(tallies_[kOk]) + " OK, " + std::to_string(tallies_[kFixed]) + " fixed, " +
               std::to_string(tallies_[kNeedRepair]) + " need repair, " + std::to_string(tallies_[kErrors]) +
               " errors\r\n";
    }
    int ExitStatus() const noexcept {
        return tallies_[kErrors] > 0 ? kExitErrors : tallies_[kNeedRepair] > 0 ? kExitNeedsRepair : kExitOk;
    }

  private:
    const StdStream& out_;
    ProgressLine& progress_;
    bool csv_;
    std::size_t rows_ = 0;
    std::array<std::size_t, kTallies> tallies_{};
    std::string folder_;
};

// The folder as typed, without trailing separators (the pass puts one between folder and name).
std::string WithoutTrailingSeparators(std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

// The session's passwords and password handler for one run: both go when the run ends, so that no
// handler outlives what it refers to and no password outlives the run.
class RunSession {
  public:
    explicit RunSession(vcl::TSession& session) noexcept : session_(session) {}
    ~RunSession() {
        session_.OnPassword = nullptr;
        session_.RemoveAllPasswords();
    }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;
    vcl::TSession& get() noexcept { return session_; }

  private:
    vcl::TSession& session_;
};

int UsageFailure(const StdStream& err, const std::string& what) {
    err.Write("tavrelc: " + what + "\r\n" + kUsage);
    return kExitUsage;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
    const StdStream out(STD_OUTPUT_HANDLE);
    const StdStream err(STD_ERROR_HANDLE);
    try {
        const Arguments arguments = ParseArguments(args);
        if (arguments.help) {
            out.Write(kUsage);
            return kExitOk;
        }
        RunSession run(vcl::Session());
        vcl::TSession& session = run.get();
        if (arguments.passwordFile) {
            try {
                AddPasswordsFromFile(*arguments.passwordFile, session);
            } catch (const std::exception& error) {
                return UsageFailure(err, error.what());
            }
        }
        ProgressLine progress(err);
        // A table that none of the file's passwords opens: ask on the console, if there is one. An
        // empty answer (or no console) gives up on the table with the engine's error.
        session.OnPassword = [&](vcl::TSession& s, const std::string& path, bool& retry) {
            progress.Clear();
            std::optional<std::string> password = AskPassword("Password for " + path + ": ");
            if (password) {
                s.AddPassword(paradox::SecretString(std::move(*password)));
                paradox::wipe(*password);
                retry = true;
            }
        };

        repair::ScanOptions options;
        options.mode = arguments.check ? repair::ScanOptions::Mode::Check : repair::ScanOptions::Mode::Repair;
        options.errors = repair::ScanOptions::Errors::Record;
        options.recursive = arguments.recursive;
        ConsoleReport report(out, progress, arguments.csv);
        if (arguments.csv) {
            out.Write(kCsvHeader);
        }
        vcl::TTable table;
        for (const std::string& folder : arguments.folders) {
            repair::ScanFolder(WithoutTrailingSeparators(folder), report, table, options);
        }
        progress.Clear();
        err.Write(report.Summary());
        return report.ExitStatus();
    } catch (const UsageError& error) {
        return UsageFailure(err, error.what());
    } catch (const std::exception& error) {
        err.Write(std::string("tavrelc: ") + error.what() + "\r\n");
        return kExitErrors;
    }
}

}  // namespace cli
