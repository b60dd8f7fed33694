/*
 * Installs two free functions as session callbacks: one wraps the start in a cursor change, the
 * other turns the dialog's answer into a password and a retry.
 */
#include "session_prompts.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "base/scope_exit.h"
#include "password_dialog.h"

namespace vcl {

void UseSessionPrompts(TSession& session) {
    session.WhileStarting = &StartUnderHourglass;
    session.OnPassword = &AskPasswordInDialog;
}

void StartUnderHourglass(const std::function<void()>& start) {
    const HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    const paradox::ScopeExit restore([previous] { ::SetCursor(previous); });
    start();
}

void AskPasswordInDialog(TSession& session, const std::string& path, bool& retry) {
    std::optional<paradox::SecretString> password = PasswordDialog(DialogOwner(), path);
    // Cancel leaves `retry` as the caller set it; an empty password still counts as an answer.
    if (password) {
        session.AddPassword(std::move(*password));
        retry = true;
    }
}

}  // namespace vcl
