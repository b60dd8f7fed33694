// The scan's report shown in a list view: a row is an item, the file name its caption, the status
// its first sub-item. The list speaks the system's ANSI code page; the pass's texts are UTF-8.
#pragma once

#include "repair/folder_scan.h"
#include "vcl/data/text_encoding.h"
#include "vcl/window/list_view.h"

namespace ui {

class ListViewReport final : public repair::ScanReport {
  public:
    explicit ListViewReport(vcl::TListView& list) noexcept : list_(list) {}

    std::size_t RowStarted(const std::string& name) override { return list_.AddItem(vcl::Utf8ToAnsi(name)); }
    void RowFinished(std::size_t row, const repair::TableResult& result) override {
        list_.SetItemText(row, 1, vcl::Utf8ToAnsi(repair::StatusColumn(result)));
    }

  private:
    vcl::TListView& list_;
};

}  // namespace ui
