#include "run.h"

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

// A run in four steps: parsing (the command line as a Request, or an answer at once), the session
// (passwords and the prompt), the pass (a row per table as soon as it is done) and the report (the
// summary and the exit status).
namespace {

using repair::Outcome;

// "1 table", "2 tables".
std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ---- Parsing

// What a command line asks for, its names in the ANSI code page, in which the program opens files.
struct Request {
    std::vector<std::string> folders;
    std::vector<std::string> passwordFiles;
    repair::ScanOptions options;
    OutputFormat format = OutputFormat::Text;
    bool noPrompt = false;

    // A health check or a look at the locks: rows with findings (and in JSON their kind).
    bool health() const noexcept {
        return options.mode == repair::ScanOptions::Mode::Health ||
               options.mode == repair::ScanOptions::Mode::Locks;
    }
};

// A name from the command line (UTF-8) in the ANSI code page. Raises UsageError when the code page
// cannot spell it: any ANSI spelling would name another file.
std::string CommandLineName(const std::string& name, const char* what) {
    std::optional<std::string> ansi = vcl::Utf8ToAnsiExact(name);
    if (!ansi) {
        throw UsageError(std::string(what) + " \"" + name +
                         "\" has characters that this system's ANSI code page cannot spell");
    }
    return *ansi;
}

// What is answered before any table is looked at: --help, --version, and a repair asked for where this
// system cannot make one. The exit status then; nullopt when the run goes on.
std::optional<int> AnsweredAtOnce(const Arguments& arguments, const StdStream& out, const StdStream& err) {
    if (arguments.help) {
        out.Write(kUsage);
        return kExitOk;
    }
    if (arguments.version) {
        out.Write("tavrelc " TAVREL_VERSION_TEXT "\n");
        return kExitOk;
    }
    if (!arguments.check && !arguments.health && !arguments.locks && !vcl::kExclusiveOpenHonoured) {
        // A repair writes the counter only while no other program has the table open. A file server
        // cannot know what its Windows clients hold open: only a client can repair.
        err.WriteIfPossible(
            "tavrelc: this system cannot repair: it cannot see whether a Windows client has a table "
            "open. Repair with tavrelc.exe on a Windows client, or check here with --check or "
            "--health\n");
        return kExitUsage;
    }
    return std::nullopt;
}

// The request of a command line that runs a pass. Raises UsageError for a name the ANSI code page
// cannot spell.
Request RequestOf(const Arguments& arguments) {
    Request request;
    for (const std::string& folder : arguments.folders) {
        request.folders.push_back(CommandLineName(folder, "folder"));
    }
    for (const std::string& file : arguments.passwordFiles) {
        request.passwordFiles.push_back(CommandLineName(file, "password file"));
    }
    request.options.mode = arguments.locks    ? repair::ScanOptions::Mode::Locks
                           : arguments.health ? repair::ScanOptions::Mode::Health
                           : arguments.check  ? repair::ScanOptions::Mode::Check
                                              : repair::ScanOptions::Mode::Repair;
    request.options.errors = repair::ScanOptions::Errors::Record;
    request.options.recursive = arguments.recursive;
    request.format = arguments.format;
    request.noPrompt = arguments.noPrompt;
    return request;
}

// ---- The session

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

// Gives `session` the passwords of the request's password files (raises UsageError when one cannot be
// read) and a handler that asks for one more where someone can answer.
void PrepareSession(vcl::TSession& session,
                    const Request& request,
                    ProgressLine& progress,
                    const StdStream& err) {
    for (const std::string& file : request.passwordFiles) {
        try {
            AddPasswordsFromFile(file, session);
        } catch (const std::exception& error) {
            throw UsageError(vcl::AnsiToUtf8(error.what()));
        }
    }
    // A table that none of the files' passwords opens: ask, when someone can answer. A scheduled task
    // has a console that nobody sees, and a script's output may be redirected while its input is still
    // the console: only with both standard input and standard error on a console is the prompt seen.
    // An empty answer (or no asking) gives up on the table with the engine's error.
    const bool mayAsk = !request.noPrompt && StdInputIsConsole() && err.IsConsole();
    session.OnPassword = [mayAsk, &progress](vcl::TSession& s, const std::string& path, bool& retry) {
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
}

// ---- The report

// The summary's tallies of the table rows.
struct Tallies {
    std::size_t ok = 0;
    std::size_t fixed = 0;
    std::size_t needRepair = 0;
    std::size_t errors = 0;
    std::size_t warnings = 0;

    // The tally that counts a row with `outcome`.
    std::size_t& of(Outcome outcome) noexcept {
        switch (outcome) {
            case Outcome::Ok:
                return ok;
            case Outcome::Fixed:
                return fixed;
            case Outcome::NeedsRepair:
                return needRepair;
            case Outcome::Warning:
                return warnings;
            case Outcome::WriteFailed:
            case Outcome::Failed:
                break;
        }
        return errors;
    }
};

// The rows on standard output, each written as soon as its table is done, with the progress line on a
// console's standard error; the summary and the exit status. A row that cannot be written ends the run:
// ReportWriteError passes through the pass, which then touches no further table.
class ConsoleReport final : public repair::ScanReport {
  public:
    ConsoleReport(const StdStream& out, ProgressLine& progress, const RowWriter& rows, bool health) noexcept
        : out_(out), progress_(progress), rows_(rows), health_(health) {}

    std::size_t RowStarted(const std::string&) override { return started_++; }
    void RowFinished(std::size_t, const repair::TableResult& result) override {
        progress_.Clear();
        if (result.kind == repair::RowKind::Folder) {
            ++folderErrors_;
        } else if (result.kind == repair::RowKind::Lock) {
            ++lockFiles_;
            ++tallies_.of(result.outcome);
        } else {
            ++tables_;
            ++tallies_.of(result.outcome);
        }
        pending_ = rows_.Line(result);
        out_.Write(pending_, rows_.Redirected());
        pending_.clear();
        progress_.Show(tables_, folder_);
    }
    void FolderStarted(const std::string& folder) override {
        folder_ = folder;
        progress_.Show(tables_, folder_);
    }

    // "3 tables: 1 OK, 1 fixed, 0 need repair, 1 error", and "; 1 folder could not be read" when
    // folders failed; "3 tables and 2 lock files: ..." when lock files had rows.
    std::string Summary() const {
        std::string summary = Count(tables_, "table", "tables") +
                              (lockFiles_ > 0 ? " and " + Count(lockFiles_, "lock file", "lock files") : "") +
                              ": " + std::to_string(tallies_.ok) + " OK, " + std::to_string(tallies_.fixed) +
                              " fixed, " + std::to_string(tallies_.needRepair) + " need repair, " +
                              Count(tallies_.errors, "error", "errors");
        // --check has warnings only for tables that changed during every read.
        if (health_ || tallies_.warnings > 0) {
            summary += ", " + Count(tallies_.warnings, "warning", "warnings");
        }
        if (folderErrors_ > 0) {
            summary += "; " + Count(folderErrors_, "folder", "folders") + " could not be read";
        }
        return summary;
    }
    int ExitStatus() const noexcept {
        return tallies_.errors > 0 || folderErrors_ > 0           ? kExitErrors
               : tallies_.needRepair > 0 || tallies_.warnings > 0 ? kExitNeedsRepair
                                                                  : kExitOk;
    }
    // The row whose write failed; empty when none did.
    const std::string& LostRow() const noexcept { return pending_; }

  private:
    const StdStream& out_;
    ProgressLine& progress_;
    const RowWriter& rows_;
    bool health_;
    std::size_t started_ = 0;
    std::size_t tables_ = 0;
    std::size_t folderErrors_ = 0;
    std::size_t lockFiles_ = 0;
    Tallies tallies_;
    std::string folder_;
    std::string pending_;
};

// The summary line: on a console as it is, in a file or pipe (a log, night after night) after the
// local date and time.
std::string SummaryLine(const StdStream& err, const std::string& summary) {
    return (err.IsConsole() ? std::string() : LocalTimestamp() + " ") + summary + "\n";
}

// ---- The pass

// Passes the request's folders with the report on `out` and its summary on `err`; returns the exit
// status.
int Pass(const Request& request, const StdStream& out, const StdStream& err, ProgressLine& progress) {
    const RowWriter rows(request.format, request.health());
    ConsoleReport report(out, progress, rows, request.health());
    try {
        // A log appended to night after night keeps its one header.
        if (const std::string header = rows.Header(); !header.empty() && !out.IsFileWithData()) {
            out.Write(header, rows.Redirected());
        }
        vcl::TTable table;
        repair::ScanFolders(request.folders, report, table, request.options);
    } catch (const ReportWriteError& error) {
        progress.Clear();
        std::string text = std::string(error.what()) + "\n";
        if (!report.LostRow().empty()) {
            text += "Row not written: " + report.LostRow();
        }
        err.WriteIfPossible(text + SummaryLine(err, report.Summary()));
        return kExitErrors;
    }
    progress.Clear();
    err.WriteIfPossible(SummaryLine(err, report.Summary()));
    return report.ExitStatus();
}

int UsageFailure(const StdStream& err, const std::string& what) {
    // One line, also where it quotes a name from outside (a password file's, in a system's message).
    err.WriteIfPossible("tavrelc: " + OneLine(what) + "\n" + kUsage);
    return kExitUsage;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
    const StdStream out(StdStream::Which::Output);
    const StdStream err(StdStream::Which::Error);
    try {
        const Arguments arguments = ParseArguments(args);
        if (const std::optional<int> status = AnsweredAtOnce(arguments, out, err)) {
            return *status;
        }
        const Request request = RequestOf(arguments);
        ProgressLine progress(err);
        RunSession session(vcl::Session());
        PrepareSession(session.get(), request, progress, err);
        return Pass(request, out, err, progress);
    } catch (const UsageError& error) {
        return UsageFailure(err, error.what());
    } catch (const ReportWriteError& error) {
        err.WriteIfPossible(std::string(error.what()) + "\n");
        return kExitErrors;
    } catch (const std::exception& error) {
        err.WriteIfPossible("tavrelc: " + OneLine(vcl::AnsiToUtf8(error.what())) + "\n");
        return kExitErrors;
    }
}

}  // namespace cli
