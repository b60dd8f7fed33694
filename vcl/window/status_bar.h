// A status bar along the bottom of the form, with the record's panels (sunken, each with its text
// aligned as the record says), in the system's status-bar font, without a size grip.
#pragma once

#include "control.h"

namespace vcl {

class TStatusBar : public TControl {
  public:
    using TControl::TControl;
    HBRUSH CtlColor(HDC) noexcept override { return nullptr; }

  protected:
    HWND CreateHandle(const TCreateContext& context, const TBounds& bounds) override;
};

}  // namespace vcl
