// The "Enter password" dialog: asks the user for the password of a password-protected table.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/secret_string.h"

namespace vcl {

// Control identifiers inside the dialog (besides IDOK and IDCANCEL), for tests that drive it.
inline constexpr int kPasswordDialogTableLabel = 101;
inline constexpr int kPasswordDialogEdit = 102;

inline constexpr const char* kPasswordDialogCaption = "Enter password";

// Shows the modal "Enter password" dialog for the table file `tableName` and waits for the user.
// `owner` is disabled while the dialog is up (nullptr: a dialog of its own, owned by no window).
// The edit box masks what is typed. Returns the password as typed, in the system's ANSI code page,
// on OK (possibly empty), and nullopt on Cancel, Escape or closing the dialog. Raises vcl::Exception
// when the dialog cannot be shown.
std::optional<paradox::SecretString> PasswordDialog(HWND owner, const std::string& tableName);

// The window a dialog shown now belongs to: the calling thread's active window, else the main form's
// window, else none (then the dialog is a window of its own).
HWND DialogOwner() noexcept;

}  // namespace vcl
