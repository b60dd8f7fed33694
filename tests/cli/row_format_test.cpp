// The row writers on their own: a finished row as a line of text, a CSV record and a JSON Lines record.
#include <gtest/gtest.h>

#include <string>

#include "cli/row_format.h"
#include "repair/settled_read.h"

namespace {

// A table that changed during every read: no figures, the finding in every format, and in CSV and
// JSON the same text in the message column, which says why the figures are missing.
TEST(ConsoleRows, ATableThatKeptChangingHasNoFiguresAndSaysSo) {
    repair::TableResult changing = repair::ChangingResult();
    changing.path = "C:\\Data\\t.db";
    const std::string text =
        "the table changed while it was read; check it again when the application is idle";
    EXPECT_EQ(cli::TextLine(changing), "C:\\Data\\t.db: WARNING; changing: " + text + "\n");
    EXPECT_EQ(cli::CsvLine(changing), "C:\\Data\\t.db,WARNING,,," + text + "\n");
    EXPECT_EQ(cli::CsvLine(changing, true), "C:\\Data\\t.db,WARNING,,," + text + ",changing: " + text + "\n");
    EXPECT_EQ(cli::JsonLine(changing, true),
              "{\"path\":\"C:\\\\Data\\\\t.db\",\"status\":\"WARNING\",\"counter\":null,\"highest\":null,"
              "\"message\":\"" +
                  text + "\",\"findings\":[{\"code\":\"changing\",\"text\":\"" + text +
                  "\"}],\"kind\":\"table\"}\n");
}

// A message's own line breaks never break a line of text or a CSV record.
TEST(ConsoleRows, AMessageStaysOnItsRowsLine) {
    repair::TableResult failed;
    failed.path = "C:\\Data\\t.db";
    failed.outcome = repair::Outcome::Failed;
    failed.message = "first\r\nsecond\nthird\rfourth.";
    EXPECT_EQ(cli::TextLine(failed), "C:\\Data\\t.db: ERROR: first second third fourth.\n");
    EXPECT_EQ(cli::CsvLine(failed), "C:\\Data\\t.db,ERROR,,,first second third fourth.\n");
}

}  // namespace
