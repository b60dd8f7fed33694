// Owners of the user-interface handles the component layer creates: fonts, brushes, icons, windows
// and a window's device context. Each kind has its own move-only type (see handles.h for the
// pattern); the destructor releases and never throws.
#pragma once

#include <windows.h>

#include "vcl/data/handles.h"

namespace vcl {

// A font from CreateFontIndirectA. It must outlive every window it was given to with WM_SETFONT:
// the window keeps only the handle.
struct FontHandleTraits {
    using Handle = HFONT;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::DeleteObject(h); }
};
using UniqueFont = UniqueResource<FontHandleTraits>;

// A brush from CreateSolidBrush (never a system colour brush: those belong to the system).
struct BrushHandleTraits {
    using Handle = HBRUSH;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::DeleteObject(h); }
};
using UniqueBrush = UniqueResource<BrushHandleTraits>;

// An icon from LoadImageA without LR_SHARED (a shared icon must not be destroyed).
struct IconHandleTraits {
    using Handle = HICON;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::DestroyIcon(h); }
};
using UniqueIcon = UniqueResource<IconHandleTraits>;

// A top-level window from CreateWindowExA. Child windows are not owned this way: their parent
// destroys them with itself.
struct WindowHandleTraits {
    using Handle = HWND;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::DestroyWindow(h); }
};
using UniqueWindow = UniqueResource<WindowHandleTraits>;

// The device context of a window (GetDC), given back with ReleaseDC, which needs the window too.
// GetDC(nullptr) is the screen's.
class WindowDC {
  public:
    explicit WindowDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    ~WindowDC() {
        if (dc_ != nullptr) {
            ::ReleaseDC(window_, dc_);
        }
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

  private:
    HWND window_;
    HDC dc_;
};

// Selects a GDI object into a device context and selects the previous one back on destruction, so
// the object can be deleted afterwards.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) {
            ::SelectObject(dc_, previous_);
        }
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace vcl
