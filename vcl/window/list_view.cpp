#include "list_view.h"

#include <commctrl.h>

#include <algorithm>
#include <span>
#include <vector>

#include "vcl/data/exceptions.h"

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
    return LVCFMT_LEFT;
}

int ColumnWidth(HWND list, int column) noexcept {
    return static_cast<int>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

void SetColumnWidth(HWND list, int column, int width) noexcept {
    ::SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
}

// The width column `column` needs to show each of `texts` whole, as the list itself measures it: in its
// own font and with its own margins around a cell's text. LVSCW_AUTOSIZE fits a column to its widest
// cell, so the texts go in as rows for that moment and out again.
int WidthToFit(HWND list, int column, std::span<const char* const> texts) {
    const int designed = ColumnWidth(list, column);
    for (const char* text : texts) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<char*>(column == 0 ? text : "");  // the calls only read it
        const auto row = ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = column;
        item.pszText = const_cast<char*>(text);
        ::SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    SetColumnWidth(list, column, LVSCW_AUTOSIZE);
    const int fit = ColumnWidth(list, column);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    SetColumnWidth(list, column, designed);
    return fit;
}

// Widens each column that names texts to show whole, never below its designed width and never past
// what the list's client area leaves beside the other columns and a vertical scroll bar (a long report
// gets one), so that no column is pushed out of sight.
void FitColumns(HWND list, std::span<const TColumnRecord> columns) {
    RECT client{};
    ::GetClientRect(list, &client);
    const int count = static_cast<int>(columns.size());
    for (int column = 0; column < count; ++column) {
        if (columns[static_cast<std::size_t>(column)].fitTexts.empty()) {
            continue;
        }
        int room = client.right - ::GetSystemMetrics(SM_CXVSCROLL);
        for (int other = 0; other < count; ++other) {
            room -= other != column ? ColumnWidth(list, other) : 0;
        }
        const int designed = ColumnWidth(list, column);
        const int fit = WidthToFit(list, column, columns[static_cast<std::size_t>(column)].fitTexts);
        SetColumnWidth(list, column, std::max(designed, std::min(fit, room)));
    }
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
        lvc.iSubItem = index;
        if (::SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(&lvc)) < 0) {
            throw Exception(std::string("Cannot add a column to ") + Record().name);
        }
        ++index;
    }
    FitColumns(list, Record().columns);
    return list;
}

std::size_t TListView::AddItem(const std::string& caption) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(Count());
    item.pszText = const_cast<char*>(caption.c_str());  // the call only reads it
    const LRESULT index = ::SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (index < 0) {
        throw Exception(std::string("Cannot add an item to ") + Name());
    }
    return static_cast<std::size_t>(index);
}

void TListView::SetItemText(std::size_t item, int column, const std::string& text) {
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
