// The database session: starts the table engine on first use and opens tables for the table
// components. The program has one, the default session "Default" (Session()).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace paradox {
class Table;
}

namespace vcl {

class TSession {
  public:
    explicit TSession(std::string sessionName);
    ~TSession();

    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    const std::string& SessionName() const noexcept { return sessionName_; }

    // Started once, by the first table open of the program run (Open); it then stays started.
    bool Active() const noexcept { return active_; }

    // Starts the session unless it has started already. The mouse pointer shows the hourglass while
    // it starts and is put back afterwards, also when starting fails.
    void Open();

    // Called while the session starts, under the hourglass. An error raised here fails the start
    // (the session stays inactive and the next open tries again).
    std::function<void(TSession&)> OnStartup;

    // Passwords given in this program run for password-protected tables, tried in turn on every open
    // of one. They are kept in memory only and overwritten when they are removed or the session ends.
    // AddPassword ignores the empty password and one the session has already.
    void AddPassword(const std::string& password);
    void RemoveAllPasswords() noexcept;
    std::size_t PasswordCount() const noexcept { return passwords_.size(); }

    // Asked when the engine reports that the table at `path` needs a password the session does not
    // have (none given yet, or none of those given matches). The handler adds passwords (AddPassword)
    // and sets `retry` to try the open again; leaving `retry` false fails the open with the engine's
    // error.
    // Without a handler the session shows the password dialog ("Enter password"): its OK adds the
    // typed password and tries again, its Cancel fails the open.
    std::function<void(TSession& session, const std::string& path, bool& retry)> OnPassword;

    // Opens the table file at `path` (unchanged, the full path) in the engine: starts the session
    // first, asks OnPassword while the engine wants a password. Raises EDBEngineError for everything
    // the engine reports.
    paradox::Table OpenTable(const std::string& path);

  private:
    // The password dialog for the table at `path`; true when it gave a password to try.
    bool AskPassword(const std::string& path);

    std::string sessionName_;
    bool active_ = false;
    std::vector<std::string> passwords_;
};

// The program's default session, named "Default".
TSession& Session();

}  // namespace vcl
