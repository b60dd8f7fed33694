// A report that keeps its rows in memory, in place of the main window's list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "repair/folder_scan.h"
#include "report_row.h"

namespace repair_test {

using Row = tavrel_test::ReportRow;

class RecordingReport : public repair::ScanReport {
  public:
    std::size_t AppendRow(const std::string& fileName) override {
        rows.push_back({fileName, ""});
        return rows.size() - 1;
    }
    void SetStatus(std::size_t row, const std::string& status) override {
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(row, rows.size() - 1) << "the status goes to the row just added";
        EXPECT_EQ(rows[row].status, "") << "each row gets its status once";
        rows[row].status = status;
    }
    std::vector<Row> rows;
};

}  // namespace repair_test
