// What a session shows in the window program: the hourglass while it starts, and the "Enter
// password" dialog when a table needs a password the session does not have.
#pragma once

#include <functional>
#include <string>

#include "vcl/data/session.h"

namespace vcl {

// Puts both in force on `session` (its WhileStarting and OnPassword).
void UseSessionPrompts(TSession& session);

// WhileStarting: the mouse pointer shows the hourglass while `start` runs and is put back afterwards,
// also when starting fails.
void StartUnderHourglass(const std::function<void()>& start);

// OnPassword: the password dialog for the table at `path`, owned by DialogOwner(). OK adds the typed
// password and tries again (an empty one brings the dialog back); Cancel fails the open.
void AskPasswordInDialog(TSession& session, const std::string& path, bool& retry);

}  // namespace vcl
