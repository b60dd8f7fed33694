// The folder chooser: the shell's folder browser, opened with a given folder selected and the path
// of the current selection in its status line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ui {

// Shows the shell's folder browser owned by `owner`, with `title` as the instruction above the
// tree and `flags` (BIF_*) passed to the shell unchanged. `folder` is selected when the dialog
// opens; when the user confirms a folder, it becomes that folder's file-system path (as the system
// gives it: no trailing separator except at a drive's root) and the result is true. On a false
// result (cancelled, or the shell's allocator or the name buffer was unavailable) `folder` is
// unchanged. Raises vcl::Exception, `folder` unchanged, when the confirmed folder's name has characters
// the system's ANSI code page cannot spell: in ANSI it would name another folder or none. COM must be
// initialised on the calling thread.
bool BrowseForDirectory(HWND owner, std::string& folder, const std::string& title, std::uint32_t flags);

// The folder browser's callback. BFFM_INITIALIZED selects the starting folder (`data`, a
// zero-terminated path); BFFM_SELCHANGED shows the file-system path of the new selection (`value`,
// an item list) in the status line, or an empty line for an item without one. Always returns 0.
int CALLBACK BrowseNotify(HWND dialog, UINT message, LPARAM value, LPARAM data) noexcept;

}  // namespace ui
