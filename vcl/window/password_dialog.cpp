// The password dialog, built from a dialog template assembled in memory: a label naming the table, a
// masked edit box and the OK and Cancel buttons.
#include "vcl/window/password_dialog.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "vcl/data/sys_error.h"
#include "vcl/window/application.h"

namespace vcl {

namespace {

// A dialog template is a DLGTEMPLATE followed by variable-length WORD arrays, then one DLGITEMTEMPLATE
// per control, each aligned on a DWORD boundary. Texts in a template are UTF-16; the ANSI texts of
// this dialog (the table's name) are set once it exists instead.
class DialogTemplate {
  public:
    DialogTemplate(DWORD style,
                   short cx,
                   short cy,
                   std::string_view caption,
                   WORD pointSize,
                   std::string_view font) {
        DLGTEMPLATE head{};
        head.style = style;
        head.cx = cx;
        head.cy = cy;
        countIndex_ = Append(head, &head.cdit);
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the standard dialog class
        AppendText(caption);
        words_.push_back(pointSize);  // DS_SETFONT: point size and face name
        AppendText(font);
    }

    // A control of a predefined class: 0x0080 button, 0x0081 edit, 0x0082 static.
    void AddControl(WORD windowClass,
                    WORD id,
                    DWORD style,
                    short x,
                    short y,
                    short cx,
                    short cy,
                    std::string_view text) {
        while (words_.size() % 2 != 0) {
            words_.push_back(0);
        }
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        Append(item, nullptr);
        words_.push_back(0xFFFF);
        words_.push_back(windowClass);
        AppendText(text);
        words_.push_back(0);  // no creation data
        ++words_[countIndex_];
    }

    LPCDLGTEMPLATEA Get() const noexcept { return reinterpret_cast<LPCDLGTEMPLATEA>(words_.data()); }

  private:
    // Copies a fixed-size part into the WORD stream; returns the WORD index of `field` inside it.
    template <typename Part>
    std::size_t Append(const Part& part, const WORD* field) {
        static_assert(sizeof(Part) % sizeof(WORD) == 0);
        const std::size_t start = words_.size();
        const auto* first = reinterpret_cast<const WORD*>(&part);
        words_.insert(words_.end(), first, first + sizeof(Part) / sizeof(WORD));
        return field == nullptr ? start : start + static_cast<std::size_t>(field - first);
    }

    // ASCII only: the fixed texts of this dialog.
    void AppendText(std::string_view text) {
        for (char c : text) {
            words_.push_back(static_cast<WORD>(static_cast<unsigned char>(c)));
        }
        words_.push_back(0);
    }

    // operator new aligns the vector's storage for any fundamental type, DWORD included.
    std::vector<WORD> words_;
    std::size_t countIndex_ = 0;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

// Longer passwords gain nothing: only the first 256 bytes of a password take part in its checksum.
constexpr WPARAM kMaxPasswordLength = 255;

struct DialogState {
    const std::string* tableName = nullptr;
    paradox::SecretString password;
    std::exception_ptr error;
};

DialogState* StateOf(HWND dialog) noexcept {
    return reinterpret_cast<DialogState*>(::GetWindowLongPtrA(dialog, DWLP_USER));
}

// Takes the edit box's text and overwrites what the control holds.
paradox::SecretString TakePassword(HWND edit) {
    const int length = ::GetWindowTextLengthA(edit);
    std::string typed(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(edit, typed.data(), length + 1);
    typed.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
    paradox::SecretString password(std::move(typed));
    const std::string filler(password.size(), ' ');
    ::SetWindowTextA(edit, filler.c_str());
    ::SetWindowTextA(edit, "");
    return password;
}

INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            const auto* state = reinterpret_cast<const DialogState*>(lParam);
            ::SetDlgItemTextA(dialog, kPasswordDialogTableLabel, ("Table: " + *state->tableName).c_str());
            ::SendDlgItemMessageA(dialog, kPasswordDialogEdit, EM_LIMITTEXT, kMaxPasswordLength, 0);
            ::SetFocus(::GetDlgItem(dialog, kPasswordDialogEdit));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    if (DialogState* state = StateOf(dialog)) {
                        state->password = TakePassword(::GetDlgItem(dialog, kPasswordDialogEdit));
                    }
                    ::EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL:  // the Cancel button, Escape, and the close box
                    ::SetDlgItemTextA(dialog, kPasswordDialogEdit, "");
                    ::EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // Nothing may unwind into the system's dialog code: keep the error and rethrow it after the
    // dialog has gone.
    try {
        return HandleMessage(dialog, message, wParam, lParam);
    } catch (...) {
        DialogState* state =
            message == WM_INITDIALOG ? reinterpret_cast<DialogState*>(lParam) : StateOf(dialog);
        if (state != nullptr && !state->error) {
            state->error = std::current_exception();
        }
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
}

}  // namespace

std::optional<paradox::SecretString> PasswordDialog(HWND owner, const std::string& tableName) {
    // Dialog units: 4 per average character width, 8 per character height.
    DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 200,
                          67, kPasswordDialogCaption, 8, "Tahoma");
    dialog.AddControl(kStatic, kPasswordDialogTableLabel, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 7, 7, 186,
                      8, "");
    dialog.AddControl(kStatic, 0xFFFF, SS_LEFT, 7, 23, 38, 8, "&Password:");
    dialog.AddControl(kEdit, kPasswordDialogEdit, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 47,
                      21, 146, 12, "");
    dialog.AddControl(kButton, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 46, 50, 14, "OK");
    dialog.AddControl(kButton, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 143, 46, 50, 14, "Cancel");

    DialogState state;
    state.tableName = &tableName;
    const INT_PTR result = ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), dialog.Get(), owner,
                                                     DialogProc, reinterpret_cast<LPARAM>(&state));
    if (state.error) {
        std::rethrow_exception(state.error);
    }
    if (result == -1 || result == 0) {
        RaiseLastOSError("The password dialog cannot be shown");
    }
    if (result != IDOK) {
        return std::nullopt;
    }
    return std::move(state.password);
}

HWND DialogOwner() noexcept {
    const HWND active = ::GetActiveWindow();
    return active != nullptr ? active : Application.Handle();
}

}  // namespace vcl
