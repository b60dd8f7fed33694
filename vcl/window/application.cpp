#include "application.h"

#include <objbase.h>
// objbase.h before commctrl.h
#include <commctrl.h>

#include <utility>

#include "vcl/data/exceptions.h"
#include "vcl/data/sys_error.h"

namespace vcl {

TApplication Application;

TApplication::~TApplication() {
    // The forms' windows go before COM does: a window may hold COM objects until it is destroyed.
    forms_.clear();
    if (comInitialized_) {
        ::CoUninitialize();
    }
}

void TApplication::Initialize() {
    if (!comInitialized_) {
        // S_FALSE: this thread already was in the apartment; it still needs a CoUninitialize.
        const HRESULT result = ::CoInitialize(nullptr);
        if (FAILED(result)) {
            RaiseOSError("COM could not be initialised", static_cast<unsigned long>(result));
        }
        comInitialized_ = true;
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES;
    if (!::InitCommonControlsEx(&controls)) {
        RaiseLastOSError("The common controls could not be initialised");
    }
}

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
}

HWND TApplication::Handle() const noexcept {
    return mainForm_ != nullptr ? mainForm_->Handle() : nullptr;
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    if (mainForm_ == nullptr) {
        mainForm_ = form.get();
        mainForm_->isMainForm_ = true;
    }
    forms_.push_back(std::move(form));
}

void TApplication::Run(int showCommand) {
    if (mainForm_ == nullptr) {
        return;
    }
    mainForm_->Show(showCommand);
    MSG message;
    // GetMessageA returns 0 for WM_QUIT (posted when the main form is destroyed) and -1 on an
    // invalid argument, which cannot happen here; both end the loop.
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        // IsDialogMessageA gives the form dialog keyboard handling: Tab and Shift+Tab move the focus
        // through the controls in their Tab order.
        HWND main = mainForm_ != nullptr ? mainForm_->Handle() : nullptr;
        if (main != nullptr && ::IsDialogMessageA(main, &message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

void TApplication::ShowException(const std::exception& error) noexcept {
    try {
        const std::string text = ErrorBoxText(error.what());
        ::MessageBoxA(Handle(), text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
    } catch (...) {
        // Not even the text could be built (no memory): show what can be shown without allocating.
        ::MessageBoxA(Handle(), error.what(), nullptr, MB_OK | MB_ICONSTOP);
    }
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    if (!error) {
        return;
    }
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& caught) {
        ShowException(caught);
    } catch (...) {
        ShowException(Exception("Unknown error"));
    }
}

}  // namespace vcl
