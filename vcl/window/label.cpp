/*
 * Creates the label's static control, first swapping the designed width and height for the text's
 * measured extent when autoSize is set.
 */
#include "label.h"

namespace vcl {

namespace {

// The extent of `text` drawn on one line in `font`.
SIZE TextExtent(HFONT font, const char* text) {
    // The label's window does not exist yet, so the measuring needs another device context.
    WindowDC screen(nullptr);
    // Declared after `screen`, so it is destroyed first.
    SelectedObject selected(screen.get(), font);
    RECT rect{0, 0, 0, 0};
    ::DrawTextA(screen.get(), text, -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

HWND TLabel::CreateHandle(const TCreateContext& context, const TBounds& bounds) {
    TBounds placed = bounds;
    if (Record().autoSize) {
        const SIZE extent = TextExtent(Font(), Record().text);
        placed.width = extent.cx;
        placed.height = extent.cy;
    }
    DWORD style = SS_LEFT | SS_NOPREFIX;
    if (Record().onClick != nullptr || Record().cursor != TCursor::Default) {
        style |= SS_NOTIFY;
    }
    return CreateChild(context, "Static", style, 0, placed);
}

}  // namespace vcl
