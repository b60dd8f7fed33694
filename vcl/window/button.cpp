/*
 * Creates the push button as a system Button child window.
 */
#include "button.h"

namespace vcl {

HWND TButton::CreateHandle(const TCreateContext& context, const TBounds& bounds) {
    return CreateChild(context, "Button", BS_PUSHBUTTON, 0, bounds);
}

}  // namespace vcl
