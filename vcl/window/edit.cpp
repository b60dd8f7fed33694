#include "edit.h"

namespace vcl {

HWND TEdit::CreateHandle(const TCreateContext& context, const TBounds& bounds) {
    // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC, a writable one with
    // WM_CTLCOLOREDIT; the form answers both from CtlColor, so the record's colour holds either way.
    DWORD style = ES_LEFT | ES_AUTOHSCROLL;
    if (Record().readOnly) {
        style |= ES_READONLY;
    }
    return CreateChild(context, "Edit", style, WS_EX_CLIENTEDGE, bounds);
}

}  // namespace vcl
