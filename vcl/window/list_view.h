// A list view in report style: a header row with the record's columns and one row per item, whole
// rows selected, one at a time, the selection hidden while the list has no focus, no in-place
// editing, no sorting (the header does not react to clicks), sunken border, window background.
#pragma once

#include <cstddef>
#include <string>

#include "control.h"

namespace vcl {

class TListView : public TControl {
  public:
    using TControl::TControl;

    // Appends an item whose caption (first column) is `caption`; returns its index. Raises
    // vcl::Exception when the list cannot take it.
    std::size_t AddItem(const std::string& caption);
    // Sets the text of column `column` (1 is the first sub-item) of item `item`.
    void SetItemText(std::size_t item, int column, const std::string& text);
    std::string ItemText(std::size_t item, int column) const;
    std::size_t Count() const noexcept;
    // Removes every item; the columns stay.
    void Clear() noexcept;

    // The list draws its own background; the form's colours do not apply.
    HBRUSH CtlColor(HDC) noexcept override { return nullptr; }

  protected:
    HWND CreateHandle(const TCreateContext& context, const TBounds& bounds) override;
};

}  // namespace vcl
