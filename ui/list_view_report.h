// The scan's report shown in a list view: a row is an item, the file name its caption, the status
// its first sub-item.
#pragma once

#include "repair/folder_scan.h"
#include "vcl/list_view.h"

namespace ui {

class ListViewReport final : public repair::ScanReport {
  public:
    explicit ListViewReport(vcl::TListView& list) noexcept : list_(list) {}

    std::size_t AppendRow(const std::string& fileName) override { return list_.AddItem(fileName); }
    void SetStatus(std::size_t row, const std::string& status) override { list_.SetItemText(row, 1, status); }

  private:
    vcl::TListView& list_;
};

}  // namespace ui
