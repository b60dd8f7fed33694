// An image: shows an icon from the executable's resources at the system's icon size
// (SM_CXICON x SM_CYICON), at the top-left corner of its box, neither stretched nor centred, over
// the form's background. The record's `text` names the icon resource.
#pragma once

#include "control.h"

namespace vcl {

class TImage : public TControl {
  public:
    using TControl::TControl;
    // The icon shown, or nullptr when the executable has no such icon.
    HICON Picture() const noexcept { return picture_.get(); }
    bool DrawItem(const DRAWITEMSTRUCT& item) noexcept override;

  protected:
    HWND CreateHandle(const TCreateContext& context, const TBounds& bounds) override;

  private:
    UniqueIcon picture_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};

}  // namespace vcl
