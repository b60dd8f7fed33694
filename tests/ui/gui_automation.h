// Answering modal dialogs from inside the test process: a click that opens a dialog returns only
// when the dialog has closed, so the answer is armed before the click and given from a thread timer,
// which every modal loop dispatches.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tavrel_test {

// While alive, looks every 50 ms for a visible dialog (window class "#32770") of this thread and
// passes it to `onDialog`; once `onDialog` returns true, the timer stops. `onDialog` must not throw
// (it runs inside a Windows callback); use EXPECT_* there, not ASSERT_*.
class DialogAnswerer {
  public:
    explicit DialogAnswerer(std::function<bool(HWND dialog)> onDialog);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // How many dialogs `onDialog` was shown before it answered (0 when none appeared).
    int Calls() const noexcept { return calls_; }

  private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) noexcept;
    std::function<bool(HWND)> onDialog_;
    UINT_PTR timer_ = 0;
    int calls_ = 0;
    bool done_ = false;
};

std::string WindowText(HWND window);
std::string ClassName(HWND window);

// A child window's bounds in its parent's client area.
RECT ClientBounds(HWND child);
// The font a window draws its text with (WM_GETFONT).
LOGFONTA FontOf(HWND window);

// The message box's parts: caption, text, and whether it shows the stop icon.
struct MessageBoxContent {
    std::string caption;
    std::string text;
    bool stopIcon = false;
};
MessageBoxContent ReadMessageBox(HWND box);

// Presses a dialog's button (IDOK, IDCANCEL) as a click would.
void PressButton(HWND dialog, int id);

// The folder browser's status line, and the instruction above its tree.
std::string FolderDialogStatus(HWND dialog);
std::string FolderDialogTitle(HWND dialog);

// Reads every folder from `path` up to its drive's root once. Wine's folder browser compares item
// lists that include each folder's last-access time; a folder changed since it was last listed gets
// a new access time while the dialog walks it, and BFFM_SETSELECTION then silently fails. Listing
// them first settles the times (real Windows does not need this).
void SettleFolderTimes(const std::string& path);

// Dispatches every message waiting in this thread's queue.
void PumpMessages();

}  // namespace tavrel_test
