#include "session.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "engine/table.h"
#include "engine/wipe.h"
#include "engine_error.h"
#include "password_dialog.h"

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

TSession::~TSession() {
    RemoveAllPasswords();
}

void TSession::AddPassword(const std::string& password) {
    if (password.empty() || std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end()) {
        return;
    }
    if (passwords_.size() == passwords_.capacity()) {
        // Grow by hand: a vector that reallocates leaves the old copies (short strings live inside its
        // storage) behind in freed memory. Copy, then overwrite the originals before they go.
        std::vector<std::string> grown;
        grown.reserve(std::max<std::size_t>(4, 2 * passwords_.capacity()));
        grown.assign(passwords_.begin(), passwords_.end());
        RemoveAllPasswords();
        passwords_.swap(grown);
    }
    passwords_.push_back(password);
}

void TSession::RemoveAllPasswords() noexcept {
    for (std::string& password : passwords_) {
        paradox::wipe(password);
    }
    passwords_.clear();
}

bool TSession::AskPassword(const std::string& path) {
    std::optional<std::string> password = PasswordDialog(DialogOwner(), path);
    if (!password) {
        return false;
    }
    AddPassword(*password);
    paradox::wipe(*password);
    return true;
}

paradox::Table TSession::OpenTable(const std::string& path) {
    Open();
    for (;;) {
        try {
            return paradox::Table::open(path, passwords_);
        } catch (const paradox::Error& error) {
            bool retry = false;
            if (error.code() == paradox::Errc::PasswordRequired ||
                error.code() == paradox::Errc::WrongPassword) {
                if (OnPassword) {
                    OnPassword(*this, path, retry);
                } else {
                    retry = AskPassword(path);
                }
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
