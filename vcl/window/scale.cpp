#include "scale.h"

#include <windows.h>

namespace vcl {

int TScale::Apply(int value) const noexcept {
    if (IsIdentity()) {
        return value;
    }
    // MulDiv keeps the 64-bit intermediate product and rounds; it returns -1 for a zero divisor,
    // which a form description never has (its designed text height is positive).
    return ::MulDiv(value, measured, designed);
}

}  // namespace vcl
