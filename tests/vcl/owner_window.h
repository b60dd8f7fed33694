// A plain visible top-level window, made the active one, to own the dialogs a test brings up.
#pragma once

#include <windows.h>

namespace tavrel_test {

// STATIC is a window class the system provides, so nothing has to be registered first. Declare the
// owner before the dialogs that use it, so that it outlives them.
class OwnerWindow {
  public:
    explicit OwnerWindow(const char* title = "Owner")
        : window_(::CreateWindowExA(0,
                                    "STATIC",
                                    title,
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    0,
                                    0,
                                    300,
                                    200,
                                    nullptr,
                                    nullptr,
                                    ::GetModuleHandleA(nullptr),
                                    nullptr)) {
        ::SetActiveWindow(window_);
    }
    // DestroyWindow works only on the thread that created the window, so the object has to go on
    // the thread that made it.
    ~OwnerWindow() { ::DestroyWindow(window_); }
    // A copy would destroy the same window twice.
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    HWND get() const noexcept { return window_; }

  private:
    HWND window_;
};

}  // namespace tavrel_test
