// The database session: starts the table engine on first use and opens tables for the table
// components. The program has one, the default session "Default" (Session()).
//
// The session talks to nobody itself: what the user sees while it starts and how it asks for a
// password are handlers that the program sets (the window program: session_prompts.h; the console
// program asks on the console).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/secret_string.h"

namespace paradox {
class Table;
}

namespace vcl {

class TSession {
  public:
    explicit TSession(std::string sessionName);

    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    const std::string& SessionName() const noexcept { return sessionName_; }

    // Started once, by the first table open of the program run (Open); it then stays started.
    bool Active() const noexcept { return active_; }

    // Starts the session unless it has started already: OnStartup, through WhileStarting when set.
    void Open();

    // Called while the session starts. An error raised here fails the start (the session stays
    // inactive and the next open tries again).
    std::function<void(TSession&)> OnStartup;

    // Runs the start (`start`: OnStartup, and then the session is active) for a program that shows
    // something meanwhile, such as the window program's hourglass. It calls `start` once and lets
    // what it raises pass. Without it the session just starts.
    std::function<void(const std::function<void()>& start)> WhileStarting;

    // Passwords given in this program run for password-protected tables, tried in turn on every open
    // of one. They are kept in memory only, and overwritten when they are removed or the session ends.
    // AddPassword ignores the empty password and one the session has already.
    void AddPassword(paradox::SecretString password);
    void RemoveAllPasswords() noexcept;
    std::size_t PasswordCount() const noexcept { return passwords_.size(); }

    // Asked when the engine reports that the table at `path` needs a password the session does not
    // have (none given yet, or none of those given matches). The handler adds passwords (AddPassword)
    // and sets `retry` to try the open again; leaving `retry` false fails the open with the engine's
    // error. Without a handler that error comes at once.
    std::function<void(TSession& session, const std::string& path, bool& retry)> OnPassword;

    // Opens the table file at `path` (unchanged, the full path) in the engine: starts the session
    // first, asks OnPassword while the engine wants a password. Raises EDBEngineError for everything
    // the engine reports.
    paradox::Table OpenTable(const std::string& path);

  private:
    std::string sessionName_;
    bool active_ = false;
    std::vector<paradox::SecretString> passwords_;
};

// The program's default session, named "Default".
TSession& Session();

}  // namespace vcl
