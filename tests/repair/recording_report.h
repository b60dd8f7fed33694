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
    std::size_t RowStarted(const std::string& name) override {
        rows.push_back({name, ""});
        return rows.size() - 1;
    }
    void RowFinished(std::size_t row, const repair::TableResult& result) override {
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(row, rows.size() - 1) << "the row just started is finished";
        EXPECT_EQ(rows[row].status, "") << "each row is finished once";
        rows[row].status = repair::StatusColumn(result);
        results.push_back(result);
    }
    std::vector<Row> rows;
    // The finished rows' results, in order.
    std::vector<repair::TableResult> results;
};

}  // namespace repair_test
