/*
 * Turns a control record into a live child window and answers the form's colour and cursor
 * requests for it. Create settles font, colours and brush first, because CreateHandle in the
 * derived class runs last and CreateChild sends the chosen font to the new window. Text and
 * SetText work on handle_, so they need Create to have succeeded.
 */
#include "control.h"

#include <vector>

#include "vcl/data/exceptions.h"
#include "vcl/data/sys_error.h"

namespace vcl {

void TControl::Create(const TCreateContext& context) {
    if (record_.font != nullptr) {
        ownFont_ = CreateFontFor(*record_.font, context.scale);
        font_ = ownFont_.get();
        textColor_ = record_.font->color;
    } else {
        font_ = context.formFont;
        textColor_ = context.formFontDesc != nullptr ? context.formFontDesc->color : clWindowText;
    }
    backgroundColor_ = record_.color != clNone ? record_.color : context.formColor;
    backgroundBrush_ = BrushFor(backgroundColor_, ownBrush_);

    const TBounds scaled{context.scale.Apply(record_.bounds.left), context.scale.Apply(record_.bounds.top),
                         context.scale.Apply(record_.bounds.width),
                         context.scale.Apply(record_.bounds.height)};
    // handle_ is set only when CreateHandle returns, so the form cannot find this control by
    // handle during its creation.
    handle_ = CreateHandle(context, scaled);
}

HWND TControl::CreateChild(const TCreateContext& context,
                           const char* windowClass,
                           DWORD style,
                           DWORD exStyle,
                           const TBounds& bounds) const {
    // Position 0 is a real tab position; a negative one adds no tab stop.
    if (record_.tabOrder >= 0) {
        style |= WS_TABSTOP;
    }
    HWND window = ::CreateWindowExA(exStyle, windowClass, record_.text, WS_CHILD | WS_VISIBLE | style,
                                    bounds.left, bounds.top, bounds.width, bounds.height, context.parent,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(context.id)),
                                    ::GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        RaiseLastOSError(std::string("Cannot create the control ") + record_.name);
    }
    ::SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return window;
}

std::string TControl::Text() const {
    const int length = ::GetWindowTextLengthA(handle_);
    if (length <= 0) {
        return {};
    }
    // The reported length leaves out the terminator: 5 characters need a buffer of 6. It may
    // exceed the real length, so the string is cut to the count actually copied.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = ::GetWindowTextA(handle_, buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void TControl::SetText(const std::string& text) {
    ::SetWindowTextA(handle_, text.c_str());
}

// Colours are converted on each call, so a system colour follows the current setting.
HBRUSH TControl::CtlColor(HDC dc) noexcept {
    ::SetTextColor(dc, ColorToRGB(textColor_));
    ::SetBkColor(dc, ColorToRGB(backgroundColor_));
    return backgroundBrush_;
}

bool TControl::DrawItem(const DRAWITEMSTRUCT&) noexcept {
    return false;
}

bool TControl::SetCursor() const noexcept {
    if (record_.cursor == TCursor::Default) {
        return false;
    }
    ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
    // True makes the form stop here; otherwise default handling would put the class's arrow back.
    return true;
}

}  // namespace vcl
