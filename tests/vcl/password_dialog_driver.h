// Answers the "Enter password" dialog in tests: a thread timer fires inside the dialog's own modal
// loop, finds the dialog among this thread's windows, notes what it looks like, and types a password
// and presses OK, or presses Cancel, or closes it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tavrel_test {

struct DialogAnswer {
    enum class Action { Ok, Cancel, Close };
    Action action = Action::Ok;
    std::string password;  // typed into the edit box, character by character, before OK

    static DialogAnswer Ok(std::string password) { return {Action::Ok, std::move(password)}; }
    static DialogAnswer Cancel() { return {Action::Cancel, {}}; }
    static DialogAnswer Close() { return {Action::Close, {}}; }
};

// What one shown dialog looked like when it was answered.
struct SeenDialog {
    HWND owner = nullptr;
    bool ownerDisabled = false;  // the owner could take no input while the dialog was up
    bool masked = false;         // the edit box has ES_PASSWORD and a password character
    std::string caption;
    std::string label;  // the text that names the table
};

// Answers the dialogs shown while it exists, in order; a dialog beyond the answers is cancelled and
// counted in Unexpected(). One driver at a time per thread.
class PasswordDialogDriver {
  public:
    explicit PasswordDialogDriver(std::vector<DialogAnswer> answers);
    ~PasswordDialogDriver();
    PasswordDialogDriver(const PasswordDialogDriver&) = delete;
    PasswordDialogDriver& operator=(const PasswordDialogDriver&) = delete;

    const std::vector<SeenDialog>& Seen() const noexcept { return seen_; }
    int Unexpected() const noexcept { return unexpected_; }

  private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) noexcept;
    void Tick() noexcept;

    std::vector<DialogAnswer> answers_;
    std::size_t next_ = 0;
    std::vector<SeenDialog> seen_;
    int unexpected_ = 0;
    UINT_PTR timer_ = 0;
};

}  // namespace tavrel_test
