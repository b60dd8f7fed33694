// A single-line edit box; a read-only one lets its text be selected and copied, not changed.
#pragma once

#include "control.h"

namespace vcl {

class TEdit : public TControl {
  public:
    using TControl::TControl;

  protected:
    HWND CreateHandle(const TCreateContext& context, const TBounds& bounds) override;
};

}  // namespace vcl
