/*
 * Answers password dialogs from a thread timer while the code under test is blocked inside the
 * dialog's modal loop. Each tick looks through this thread's windows for a visible dialog with the
 * right caption that has no mark yet, marks it, records its look and then acts on the next answer.
 * The timer callback reaches the driver through one global pointer, so a second driver is refused
 * while one exists. The driver has to be created before the dialog is shown, on the same thread,
 * because nothing else would end the modal loop.
 */
#include "password_dialog_driver.h"

#include <cstring>
#include <stdexcept>

#include "vcl/window/password_dialog.h"

namespace tavrel_test {

namespace {

// A timer callback gets no pointer of the caller's own, so OnTimer finds the driver here. It is
// null whenever no driver exists.
PasswordDialogDriver* gDriver = nullptr;

// Marks a dialog window once it has been answered, so that the next tick does not answer it twice
// while it is going away (a later dialog is a new window without the mark).
constexpr const char* kAnsweredMark = "TavrelTestAnswered";

// A text longer than 511 characters comes back cut, as the buffer also holds the closing zero.
std::string WindowText(HWND window) {
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// EnumThreadWindows calls this for each window until it returns FALSE, so the first match wins.
// The class name #32770 is the system's own for dialog boxes. Without a match, found keeps the
// null it was given.
BOOL CALLBACK FindPasswordDialog(HWND window, LPARAM found) noexcept {
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, "#32770") == 0 && ::IsWindowVisible(window) &&
        WindowText(window) == vcl::kPasswordDialogCaption && ::GetPropA(window, kAnsweredMark) == nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

PasswordDialogDriver::PasswordDialogDriver(std::vector<DialogAnswer> answers) : answers_(std::move(answers)) {
    // Thrown before anything is set. A constructor that throws runs no destructor, so the timer
    // and the pointer of the driver already there stay as they are.
    if (gDriver != nullptr) {
        throw std::logic_error("one password dialog driver at a time");
    }
    // With no window given, the system ignores the id passed and returns a new one, which
    // KillTimer needs later. The ticks arrive through any message loop on this thread, the
    // dialog's own included.
    timer_ = ::SetTimer(nullptr, 0, 30, OnTimer);
    if (timer_ == 0) {
        throw std::runtime_error("SetTimer failed");
    }
    gDriver = this;
}

PasswordDialogDriver::~PasswordDialogDriver() {
    ::KillTimer(nullptr, timer_);
    gDriver = nullptr;
}

void CALLBACK PasswordDialogDriver::OnTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
    if (gDriver != nullptr) {
        gDriver->Tick();
    }
}

// Nothing may be thrown out of here, since the caller is a system callback.
void PasswordDialogDriver::Tick() noexcept {
    try {
        HWND dialog = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), FindPasswordDialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog == nullptr) {
            return;
        }
        ::SetPropA(dialog, kAnsweredMark, reinterpret_cast<HANDLE>(1));

        SeenDialog seen;
        seen.owner = ::GetWindow(dialog, GW_OWNER);
        // Read before the answer is given, because the owner gets its input back when the dialog
        // ends.
        seen.ownerDisabled = seen.owner != nullptr && !::IsWindowEnabled(seen.owner);
        const HWND edit = ::GetDlgItem(dialog, vcl::kPasswordDialogEdit);
        seen.masked = (::GetWindowLongPtrA(edit, GWL_STYLE) & ES_PASSWORD) != 0 &&
                      ::SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0) != 0;
        seen.caption = WindowText(dialog);
        seen.label = WindowText(::GetDlgItem(dialog, vcl::kPasswordDialogTableLabel));
        seen_.push_back(seen);

        DialogAnswer answer = DialogAnswer::Cancel();
        // With no answers left the dialog is cancelled, so the test goes on and can report the
        // count instead of hanging in the modal loop.
        if (next_ < answers_.size()) {
            answer = answers_[next_++];
        } else {
            ++unexpected_;
        }
        switch (answer.action) {
            case DialogAnswer::Action::Ok:
                // Typed key by key, as the keyboard would, so the box's own limits apply.
                ::SetWindowTextA(edit, "");
                // Each character is sent and handled before the next, so the box is filled by the
                // time the OK posted below is read. The cast keeps a byte such as 0xFC from being
                // widened to a negative value.
                for (char c : answer.password) {
                    ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
                }
                ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
                break;
            case DialogAnswer::Action::Cancel:
                ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
                break;
            case DialogAnswer::Action::Close:
                ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
        }
    } catch (...) {
        // A failure in the tick is counted, so that a test expecting Unexpected() to be 0 notices
        // it.
        ++unexpected_;
    }
}

}  // namespace tavrel_test
