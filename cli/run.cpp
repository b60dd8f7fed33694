#include "run.h"

#include <array>
#include <exception>
#include <optional>

#include "arguments.h"
#include "console.h"
#include "one_line.h"
#include "password_file.h"
#include "repair/folder_scan.h"
#include "row_format.h"
#include "tavrel_version.h"
#include "vcl/data/file_stream.h"
#include "vcl/data/session.h"
#include "vcl/data/table.h"
#include "vcl/data/text_encoding.h"

namespace cli {

namespace {

using repair::Outcome;

// The summary's tallies, and which one each outcome counts in.
enum Tally { kOk, kFixed, kNeedRepair, kErrors, kWarnings, kTallies };
constexpr std::array<Tally, 6> kTallyOf{
    kOk,          // Outcome::Ok
    kFixed,       // Outcome::Fixed
    kNeedRepair,  // Outcome::NeedsRepair
    kErrors,      // Outcome::WriteFailed
    kErrors,      // Outcome::Failed
    kWarnings,    // Outcome::Warning
};
static_assert(static_cast<std::size_t>(Outcome::Warning) + 1 == kTallyOf.size(), "one tally per outcome");

// "1 table", "2 tables".
std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The rows as lines (or CSV records) on standard output, each written as soon as its table is done,
// with the progress line on a console's standard error. A row that cannot be written ends the run:
// ReportWriteError passes through the pass, which then touches no further table.
class ConsoleReport final : public repair::ScanReport {
  public:
    ConsoleReport(const StdStream& out, ProgressLine& progress, const RowFormat& format, bool health) noexcept
        : out_(out), progress_(progress), format_(format), health_(health) {}

    std::size_t RowStarted(const std::string&) override { return started_++; }
    void RowFinished(std::size_t, const repair::TableResult& result) override {
        progress_.Clear();
        if (result.kind == repair::RowKind::Folder) {
            ++folderErrors_;
        } else {
            ++tables_;
            ++tallies_[kTallyOf[static_cast<std::size_t>(result.outcome)]];
        }
        pending_ = format_.line(result, health_);
        out_.Write(pending_, format_.redirected);
        pending_.clear();
        progress_.Show(tables_, folder_);
    }
    void FolderStarted(const std::string& folder) override {
        folder_ = folder;
        progress_.Show(tables_, folder_);
    }

    // "3 tables: 1 OK, 1 fixed, 0 need repair, 1 error", and "; 1 folder could not be read" when
    // folders failed.
    std::string Summary() const {
        std::string summary = Count(tables_, "table", "tables") + ": " + std::to_string(tallies_[kOk]) +
                              " OK, " + std::to_string(tallies_[kFixed]) + " fixed, " +
                              std::to_string(tallies_[kNeedRepair]) + " need repair, " +
                              Count(tallies_[kErrors], "error", "errors");
        // --check has warnings only for tables that changed during every read.
        if (health_ || tallies_[kWarnings] > 0) {
            summary += ", " + Count(tallies_[kWarnings], "warning", "warnings");
        }
        if (folderErrors_ > 0) {
            summary += "; " + Count(folderErrors_, "folder", "folders") + " could not be read";
        }
        return summary;
    }
    int ExitStatus() const noexcept {
        return tallies_[kErrors] > 0 || folderErrors_ > 0             ? kExitErrors
               : tallies_[kNeedRepair] > 0 || tallies_[kWarnings] > 0 ? kExitNeedsRepair
                                                                      : kExitOk;
    }
    // The row whose write failed; empty when none did.
    const std::string& LostRow() const noexcept { return pending_; }

  private:
    const StdStream& out_;
    ProgressLine& progress_;
    const RowFormat& format_;
    bool health_;
    std::size_t started_ = 0;
    std::size_t tables_ = 0;
    std::size_t folderErrors_ = 0;
    std::array<std::size_t, kTallies> tallies_{};
    std::string folder_;
    std::string pending_;
};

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
    // One line, also where it quotes a name from outside (a password file's, in a system's message).
    err.WriteIfPossible("tavrelc: " + OneLine(what) + "\r\n" + kUsage);
    return kExitUsage;
}

// A name from the command line (UTF-8) in the ANSI code page, in which the program opens files.
// Raises UsageError when the code page cannot spell it: any ANSI spelling would name another file.
std::string CommandLineName(const std::string& name, const char* what) {
    std::optional<std::string> ansi = vcl::Utf8ToAnsiExact(name);
    if (!ansi) {
        throw UsageError(std::string(what) + " \"" + name +
                         "\" has characters that this system's ANSI code page cannot spell");
    }
    return *ansi;
}

// The summary line: on a console as it is, in a file or pipe (a log, night after night) after the
// local date and time.
std::string SummaryLine(const StdStream& err, const std::string& summary) {
    return (err.IsConsole() ? std::string() : LocalTimestamp() + " ") + summary + "\r\n";
}

}  // namespace

int Run(const std::vector<std::string>& args) {
    const StdStream out(StdStream::Which::Output);
    const StdStream err(StdStream::Which::Error);
    try {
        const Arguments arguments = ParseArguments(args);
        if (arguments.help) {
            out.Write(kUsage);
            return kExitOk;
        }
        if (arguments.version) {
            out.Write("tavrelc " TAVREL_VERSION_TEXT "\r\n");
            return kExitOk;
        }
        if (!arguments.check && !arguments.health && !vcl::kExclusiveOpenHonoured) {
            // A repair writes the counter only while no other program has the table open. A file
            // server cannot know what its Windows clients hold open: only a client can repair.
            err.WriteIfPossible(
                "tavrelc: this system cannot repair: it cannot see whether a Windows client has a table "
                "open. Repair with tavrelc.exe on a Windows client, or check here with --check or "
                "--health\r\n");
            return kExitUsage;
        }
        std::vector<std::string> folders;
        for (const std::string& folder : arguments.folders) {
            folders.push_back(CommandLineName(folder, "folder"));
        }
        std::vector<std::string> passwordFiles;
        for (const std::string& file : arguments.passwordFiles) {
            passwordFiles.push_back(CommandLineName(file, "password file"));
        }

        RunSession run(vcl::Session());
        vcl::TSession& session = run.get();
        for (const std::string& file : passwordFiles) {
            try {
                AddPasswordsFromFile(file, session);
            } catch (const std::exception& error) {
                return UsageFailure(err, vcl::AnsiToUtf8(error.what()));
            }
        }
        ProgressLine progress(err);
        // A table that none of the files' passwords opens: ask, when someone can answer. A scheduled
        // task has a console that nobody sees, and a script's output may be redirected while its input
        // is still the console: only with both standard input and standard error on a console is the
        // prompt seen. An empty answer (or no asking) gives up on the table with the engine's error.
        const bool mayAsk = !arguments.noPrompt && StdInputIsConsole() && err.IsConsole();
        session.OnPassword = [&](vcl::TSession& s, const std::string& path, bool& retry) {
            if (!mayAsk) {
                return;
            }
            progress.Clear();
            std::optional<paradox::SecretString> password =
                AskPassword("Password for " + vcl::AnsiToUtf8(path) + ": ");
            if (password) {
                s.AddPassword(std::move(*password));
                retry = true;
            }
        };

        repair::ScanOptions options;
        options.mode = arguments.health  ? repair::ScanOptions::Mode::Health
                       : arguments.check ? repair::ScanOptions::Mode::Check
                                         : repair::ScanOptions::Mode::Repair;
        options.errors = repair::ScanOptions::Errors::Record;
        options.recursive = arguments.recursive;
        const RowFormat& format = FormatOf(arguments.format);
        ConsoleReport report(out, progress, format, arguments.health);
        try {
            // A log appended to night after night keeps its one header.
            const char* header = arguments.health ? format.healthHeader : format.header;
            if (*header != '\0' && !out.IsFileWithData()) {
                out.Write(header, format.redirected);
            }
            vcl::TTable table;
            repair::ScanFolders(folders, report, table, options);
        } catch (const ReportWriteError& error) {
            progress.Clear();
            std::string text = std::string(error.what()) + "\r\n";
            if (!report.LostRow().empty()) {
                text += "Row not written: " + report.LostRow();
            }
            err.WriteIfPossible(text + SummaryLine(err, report.Summary()));
            return kExitErrors;
        }
        progress.Clear();
        err.WriteIfPossible(SummaryLine(err, report.Summary()));
        return report.ExitStatus();
    } catch (const UsageError& error) {
        return UsageFailure(err, error.what());
    } catch (const ReportWriteError& error) {
        err.WriteIfPossible(std::string(error.what()) + "\r\n");
        return kExitErrors;
    } catch (const std::exception& error) {
        err.WriteIfPossible("tavrelc: " + OneLine(vcl::AnsiToUtf8(error.what())) + "\r\n");
        return kExitErrors;
    }
}

}  // namespace cli
