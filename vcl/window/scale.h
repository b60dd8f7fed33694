// The factor by which a form laid out for one text height is scaled to the text height measured on
// this machine (a form designed at 96 dpi shown at 144 dpi grows by about 1.5).
#pragma once

namespace vcl {

// measured / designed, applied to positions, sizes, font heights and column widths alike.
struct TScale {
    int measured = 1;
    int designed = 1;

    bool IsIdentity() const noexcept { return measured == designed; }

    // `value` * measured / designed, rounded to the nearest integer (halves away from zero).
    int Apply(int value) const noexcept;
};

}  // namespace vcl
