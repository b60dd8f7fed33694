#include "session.h"

#include <windows.h>

#include "engine/table.h"
#include "engine_error.h"

namespace vcl {

namespace {

// Shows the hourglass for the lifetime of the object and then restores the pointer that was there.
class WaitCursor {
  public:
    WaitCursor() noexcept : previous_(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    HCURSOR previous_;
};

}  // namespace

TSession::TSession(std::string sessionName) : sessionName_(std::move(sessionName)) {}

void TSession::Open() {
    if (active_) {
        return;
    }
    const WaitCursor hourglass;
    // The engine is linked into the program: there is no library to find or load, so starting cannot
    // fail on its own. What remains is the start-up notification.
    if (OnStartup) {
        OnStartup(*this);
    }
    active_ = true;
}

void TSession::AddPassword(const std::string& password) {
    passwords_.push_back(password);
}

void TSession::RemoveAllPasswords() {
    passwords_.clear();
}

paradox::Table TSession::OpenTable(const std::string& path) {
    Open();
    for (;;) {
        try {
            return paradox::Table::open(path);
        } catch (const paradox::Error& error) {
            bool retry = false;
            if (error.code() == paradox::Errc::PasswordRequired && OnPassword) {
                OnPassword(*this, retry);
            }
            if (!retry) {
                RaiseDBEngineError(error);
            }
        }
    }
}

TSession& Session() {
    static TSession defaultSession("Default");
    return defaultSession;
}

}  // namespace vcl
