// A form: a top-level window built from its description (a form record and a table of control
// records), with the controls' objects, the scaling to this machine's text height, and the window
// procedure that dispatches the controls' notifications to their handlers.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "control.h"
#include "form_description.h"
#include "gui_handles.h"
#include "vcl/data/exceptions.h"

namespace vcl {

class TForm {
  public:
    // Builds the window (hidden) and every control from the description, which must outlive the
    // form, scaled by `scale`, or by the measured text height when none is given. Raises
    // vcl::Exception when a window cannot be created.
    TForm(const TFormRecord& form,
          std::span<const TControlRecord> controls,
          std::optional<TScale> scale = std::nullopt);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const noexcept { return window_.get(); }
    const TScale& Scale() const noexcept { return scale_; }
    HFONT Font() const noexcept { return font_.get(); }

    // Shows the window with a ShowWindow command (SW_SHOWNORMAL, SW_SHOWMINIMIZED, ...).
    void Show(int showCommand) noexcept;

    // The control named `name`, as its kind. Raises vcl::Exception when there is no such control
    // or it is of another kind: a mismatch between a form's class and its description.
    template <typename Control>
    Control& FindControl(std::string_view name) const {
        auto* control = dynamic_cast<Control*>(FindByName(name));
        if (control == nullptr) {
            throw Exception("The form has no control " + std::string(name) + " of the expected kind");
        }
        return *control;
    }

    // The scale the form uses for the text height `measured` (the height of "0" in its font here):
    // measured / designed, or exactly 1 when they agree.
    static TScale ScaleFor(int measured, int designed) noexcept;

  private:
    friend class TApplication;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void RegisterWindowClass() const;
    void CreateControls(std::span<const TControlRecord> controls);
    TControl* FindByName(std::string_view name) const noexcept;
    TControl* FindByHandle(HWND window) const noexcept;
    void FocusOnActivation() noexcept;

    const TFormRecord& record_;
    TScale scale_;
    bool isMainForm_ = false;  // set by TApplication: closing the main form ends the message loop
    HWND lastFocus_ = nullptr;

    // Declaration order is teardown order in reverse: the window goes first (with its children),
    // then the controls' objects and the fonts and brushes the windows were using.
    UniqueFont font_;
    UniqueBrush ownBrush_;
    HBRUSH background_ = nullptr;  // ownBrush_, or the system's brush of a system colour
    std::vector<std::unique_ptr<TControl>> controls_;
    UniqueWindow window_;
};

}  // namespace vcl
