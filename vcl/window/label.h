// A label: a static text; with autoSize its size follows its text. A label with a click handler or
// its own cursor takes clicks (SS_NOTIFY); one without lets the mouse through to the form.
#pragma once

#include "control.h"

namespace vcl {

class TLabel : public TControl {
  public:
    using TControl::TControl;
    int ClickCode() const noexcept override { return STN_CLICKED; }

  protected:
    HWND CreateHandle(const TCreateContext& context, const TBounds& bounds) override;
};

}  // namespace vcl
