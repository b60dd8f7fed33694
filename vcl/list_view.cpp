/*
 * Drives a report-style Win32 list view through window messages. CreateHandle builds the control
 * and its columns from the record. Rows are then appended with AddItem, whose returned index is
 * the `item` that SetItemText and ItemText expect; column 0 is the caption given to AddItem. The
 * rows live in the control alone, so texts and counts are read back from it.
 */
#include "list_view.h"

#include <commctrl.h>

#include <vector>

#include "exceptions.h"

namespace vcl {

namespace {

int FormatOf(TAlignment alignment) noexcept {
    switch (alignment) {
        case TAlignment::Center:
            return LVCFMT_CENTER;
        case TAlignment::RightJustify:
            return LVCFMT_RIGHT;
        case TAlignment::LeftJustify:
            break;
    }
    // Reached for LeftJustify and for a value outside the enumerators.
    return LVCFMT_LEFT;
}

}  // namespace

HWND TListView::CreateHandle(const TCreateContext& context, const TBounds& bounds) {
    // No LVS_SHOWSELALWAYS (the selection hides without focus), no LVS_EDITLABELS, no LVS_SORT*.
    HWND list = CreateChild(context, WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER,
                            WS_EX_CLIENTEDGE, bounds);
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    int index = 0;
    for (const TColumnRecord& column : Record().columns) {
        LVCOLUMNA lvc{};
        lvc.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        lvc.fmt = FormatOf(column.alignment);
        lvc.cx = context.scale.Apply(column.width);
        lvc.pszText = const_cast<char*>(column.caption);  // the call only reads it
        // The subitem number equals the column's position in the record, so the `column` of
        // SetItemText and ItemText follows the record's order.
        lvc.iSubItem = index;
        if (::SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(&lvc)) < 0) {
            throw Exception(std::string("Cannot add a column to ") + Record().name);
        }
        ++index;
    }
    return list;
}

std::size_t TListView::AddItem(const std::string& caption) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    // One past the last row, so the item is appended: with 3 rows present it asks for index 3.
    item.iItem = static_cast<int>(Count());
    item.pszText = const_cast<char*>(caption.c_str());  // the call only reads it
    const LRESULT index = ::SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (index < 0) {
        throw Exception(std::string("Cannot add an item to ") + Name());
    }
    return static_cast<std::size_t>(index);
}

void TListView::SetItemText(std::size_t item, int column, const std::string& text) {
    // No mask is needed: this message takes the row from WPARAM and reads only iSubItem and
    // pszText.
    LVITEMA lvi{};
    lvi.iSubItem = column;
    lvi.pszText = const_cast<char*>(text.c_str());  // the call only reads it
    ::SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
}

std::string TListView::ItemText(std::size_t item, int column) const {
    // LVM_GETITEMTEXTA returns the number of characters copied; a full buffer may mean more.
    std::vector<char> buffer(64);
    for (;;) {
        LVITEMA lvi{};
        lvi.iSubItem = column;
        lvi.pszText = buffer.data();
        lvi.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT copied = ::SendMessageA(Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(item),
                                              reinterpret_cast<LPARAM>(&lvi));
        if (copied < 0) {
            return {};
        }
        // The count leaves out the terminating null. In the 64-byte buffer 62 characters are
        // surely complete, while 63 fill it and may be a cut text, so the loop retries with 128.
        // Doubling ends at 65536 bytes, where a longer text comes back cut to 65535 characters.
        if (static_cast<std::size_t>(copied) + 1 < buffer.size() || buffer.size() >= 65536) {
            return std::string(buffer.data(), static_cast<std::size_t>(copied));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::size_t TListView::Count() const noexcept {
    const LRESULT count = ::SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void TListView::Clear() noexcept {
    ::SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
}

}  // namespace vcl
