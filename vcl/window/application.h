// The application object: start-up of COM and the common controls, the title, the forms, the
// message loop, and the standard error box that shows every error an event handler lets out.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "form.h"
#include "vcl/data/error_text.h"

namespace vcl {

// The name of the program's main icon in its resources (the window's icon and the logo).
inline constexpr const char* kMainIconName = "MAINICON";

class TApplication {
  public:
    TApplication() = default;
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Puts this thread into COM's single-threaded apartment (the shell's folder browser needs it)
    // and registers the common control classes the forms use (list view, status bar). Raises
    // vcl::Exception when either fails.
    void Initialize();

    // The text of the taskbar button and the caption of the error box.
    const std::string& Title() const noexcept { return title_; }
    void SetTitle(std::string title);

    // Creates a form of class `Form`, keeps it until the application ends and sets `reference` to
    // it. The first form created is the main form.
    template <typename Form>
    void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        AddForm(std::move(form));
    }
    TForm* MainForm() const noexcept { return mainForm_; }
    // The window the error box belongs to: the main form's, or none before there is one.
    HWND Handle() const noexcept;

    // Shows the main form with `showCommand` (the launch's nCmdShow: minimised or maximised when
    // the launch asks for it) and dispatches messages until the main form is closed.
    void Run(int showCommand);

    // The standard error box for `error`: MessageBoxA owned by the application, modal, caption the
    // title, one OK button and the stop icon, text ErrorBoxText(message). Never throws.
    void ShowException(const std::exception& error) noexcept;
    // Shows `error` (an exception caught with catch (...)) in the standard error box.
    void HandleException(std::exception_ptr error) noexcept;

  private:
    void AddForm(std::unique_ptr<TForm> form);

    std::string title_;
    bool comInitialized_ = false;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
};

// The program's one application object.
extern TApplication Application;

}  // namespace vcl
