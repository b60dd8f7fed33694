#include "image.h"

namespace vcl {

HWND TImage::CreateHandle(const TCreateContext& context, const TBounds& bounds) {
    pictureWidth_ = ::GetSystemMetrics(SM_CXICON);
    pictureHeight_ = ::GetSystemMetrics(SM_CYICON);
    // LoadImageA picks the icon's image closest to the asked size (the exact one when it exists).
    picture_.reset(static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr), Record().text, IMAGE_ICON,
                                                   pictureWidth_, pictureHeight_, LR_DEFAULTCOLOR)));
    // Owner-drawn, so the static neither resizes itself to the icon nor centres it. Its text is the
    // resource name and is not shown.
    return CreateChild(context, "Static", SS_OWNERDRAW, 0, bounds);
}

bool TImage::DrawItem(const DRAWITEMSTRUCT& item) noexcept {
    ::FillRect(item.hDC, &item.rcItem, BackgroundBrush());
    if (picture_) {
        ::DrawIconEx(item.hDC, item.rcItem.left, item.rcItem.top, picture_.get(), pictureWidth_,
                     pictureHeight_, 0, nullptr, DI_NORMAL);
    }
    return true;
}

}  // namespace vcl
