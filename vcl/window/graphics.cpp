/*
 * Converts a form description's colours and fonts into GDI values and objects. Fonts reach
 * CreateWithHeight by two routes: the designed height times the form's scale, or the point size at
 * the screen's dpi. The form measures a font from the second route to find the scale it passes to
 * the first.
 */
#include "graphics.h"

#include "vcl/data/sys_error.h"

namespace vcl {

COLORREF ColorToRGB(TColor color) noexcept {
    // clNone lacks the flag and would come out as white, so callers replace it beforehand.
    if ((color & kSystemColorFlag) != 0) {
        return ::GetSysColor(static_cast<int>(color & 0xFFu));
    }
    return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

HBRUSH BrushFor(TColor color, UniqueBrush& owned) noexcept {
    if ((color & kSystemColorFlag) != 0) {
        return ::GetSysColorBrush(static_cast<int>(color & 0xFFu));
    }
    owned.reset(::CreateSolidBrush(ColorToRGB(color)));
    return owned.get();
}

int DesignCharHeight(int size) noexcept {
    // MulDiv rounds to the nearest: 10 points give 13.33, so 13 pixels.
    return ::MulDiv(size, 96, 72);
}

namespace {

UniqueFont CreateWithHeight(const TFontDesc& font, int charHeight) {
    LOGFONTA lf{};
    lf.lfHeight = -charHeight;  // negative: the character height, without the internal leading
    lf.lfWeight = (font.style & fsBold) != 0 ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.style & fsItalic) != 0 ? TRUE : FALSE;
    lf.lfUnderline = (font.style & fsUnderline) != 0 ? TRUE : FALSE;
    lf.lfCharSet = font.charset;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // Copies at most LF_FACESIZE - 1 characters and always terminates, so a longer name is cut.
    lstrcpynA(lf.lfFaceName, font.name, LF_FACESIZE);
    UniqueFont created(::CreateFontIndirectA(&lf));
    if (!created) {
        RaiseLastOSError(std::string("Cannot create the font ") + font.name);
    }
    return created;
}

}  // namespace

UniqueFont CreateFontFor(const TFontDesc& font, const TScale& scale) {
    return CreateWithHeight(font, scale.Apply(DesignCharHeight(font.size)));
}

UniqueFont CreateFontAtScreenDpi(const TFontDesc& font) {
    WindowDC screen(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return CreateWithHeight(font, ::MulDiv(font.size, dpi, 72));
}

int MeasureTextHeight(HFONT font) {
    WindowDC screen(nullptr);
    if (!screen) {
        RaiseLastOSError("Cannot measure text: no screen device context");
    }
    // Declared after the device context, so the old font is selected back before the context is
    // released.
    SelectedObject selected(screen.get(), font);
    SIZE extent{};
    if (!::GetTextExtentPoint32A(screen.get(), "0", 1, &extent)) {
        RaiseLastOSError("Cannot measure text");
    }
    return extent.cy;
}

}  // namespace vcl
