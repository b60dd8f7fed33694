// A finished row as the console program prints it: a line of text, or a CSV record.
#pragma once

#include <string>

#include "repair/folder_scan.h"

namespace cli {

// "<path>: <status> (<figures>)", or "<path>: ERROR: <message>" for a table that could not be read or
// written. The figures: "counter 3 -> 9" after a repair, "counter 9, highest 9" beside a counter that
// was compared, "no auto-increment field". Ends with CR LF.
std::string TextLine(const repair::TableResult& result);

// The CSV header line and a record (RFC 4180: fields with a comma, a quote or a line break quoted,
// quotes doubled; CR LF after each line). The status is the row's status text ("ERROR" for a failure,
// whose text is the message); counter and highest are empty where there is none.
extern const char* const kCsvHeader;
std::string CsvLine(const repair::TableResult& result);

}  // namespace cli
