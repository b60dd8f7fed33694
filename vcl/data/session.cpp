#include "session.h"

#include <algorithm>

#include "engine/table.h"
#include "engine_error.h"

namespace vcl {

TSession::TSession(std::string sessionName) : sessionName_(std::move(sessionName)) {}

void TSession::Open() {
    if (active_) {
        return;
    }
    // The engine is linked into the program: there is no library to find or load, so starting cannot
    // fail on its own. What remains is the start-up notification.
    const std::function<void()> start = [this] {
        if (OnStartup) {
            OnStartup(*this);
        }
        active_ = true;
    };
    if (WhileStarting) {
        WhileStarting(start);
    } else {
        start();
    }
}

void TSession::AddPassword(paradox::SecretString password) {
    const auto same = [&](const paradox::SecretString& given) { return given.view() == password.view(); };
    if (password.empty() || std::any_of(passwords_.begin(), passwords_.end(), same)) {
        return;
    }
    // A vector that grows moves its elements, and each move wipes the place it leaves.
    passwords_.push_back(std::move(password));
}

void TSession::RemoveAllPasswords() noexcept {
    passwords_.clear();
}

paradox::Table TSession::OpenTable(const std::string& path) {
    Open();
    for (;;) {
        try {
            return paradox::Table::open(path, passwords_);
        } catch (const paradox::Error& error) {
            bool retry = false;
            if (OnPassword && (error.code() == paradox::Errc::PasswordRequired ||
                               error.code() == paradox::Errc::WrongPassword)) {
                OnPassword(*this, path, retry);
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
