// Colours and fonts as a form description names them, and their conversion into GDI objects.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gui_handles.h"
#include "scale.h"

namespace vcl {

// An RGB colour (0x00BBGGRR, as COLORREF) or, with the top bit set, a system colour index
// (clBtnFace is the system's button-face colour, whatever the user chose it to be).
using TColor = std::uint32_t;
inline constexpr TColor kSystemColorFlag = 0x80000000u;
inline constexpr TColor clNone = 0x1FFFFFFFu;  // "not set": the parent's colour is used
inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clMaroon = RGB(128, 0, 0);
inline constexpr TColor clBlue = RGB(0, 0, 255);
inline constexpr TColor clSilver = RGB(192, 192, 192);
inline constexpr TColor clBtnFace = kSystemColorFlag | COLOR_BTNFACE;
inline constexpr TColor clWindow = kSystemColorFlag | COLOR_WINDOW;
inline constexpr TColor clWindowText = kSystemColorFlag | COLOR_WINDOWTEXT;

// The RGB value of `color`, looking system colours up now.
COLORREF ColorToRGB(TColor color) noexcept;

// A brush of `color`: the system's own brush for a system colour (not to be deleted), else a new
// one that `owned` keeps.
HBRUSH BrushFor(TColor color, UniqueBrush& owned) noexcept;

enum TFontStyle : unsigned { fsNone = 0, fsBold = 1, fsItalic = 2, fsUnderline = 4 };

// A font as designed: face, size in points at 96 dpi, style, colour and character set.
struct TFontDesc {
    const char* name = "Tahoma";
    int size = 8;  // points
    unsigned style = fsNone;
    TColor color = clWindowText;
    BYTE charset = ANSI_CHARSET;
};

// The character height in pixels of `size` points at the 96 dpi a form is designed at
// (8 points: 11 pixels; 16 points: 21 pixels).
int DesignCharHeight(int size) noexcept;

// Creates `font` with its designed character height scaled by `scale`. Raises vcl::Exception when
// the system cannot create it.
UniqueFont CreateFontFor(const TFontDesc& font, const TScale& scale);

// Creates `font` at the screen's current dpi (its point size converted with LOGPIXELSY).
UniqueFont CreateFontAtScreenDpi(const TFontDesc& font);

// The height of the text "0" in `font` on the screen: the text height a form is scaled by.
int MeasureTextHeight(HFONT font);

}  // namespace vcl
