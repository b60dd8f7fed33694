// A push button.
#pragma once

#include "control.h"

namespace vcl {

class TButton : public TControl {
  public:
    using TControl::TControl;
    int ClickCode() const noexcept override { return BN_CLICKED; }
    // Buttons draw their own face and text in the system's (theme's) colours.
    HBRUSH CtlColor(HDC) noexcept override { return nullptr; }

  protected:
    HWND CreateHandle(const TCreateContext& context, const TBounds& bounds) override;
};

}  // namespace vcl
