// A finished row as the console program prints it: a line of text, a CSV record or a JSON Lines record.
// Texts are UTF-8.
#pragma once

#include <string>

#include "byte_encoding.h"
#include "repair/folder_scan.h"

namespace cli {

// How the rows are written.
enum class OutputFormat { Text, Csv, Json };

// The rows of one run: its output format, and whether the run is a health check, whose rows show the
// findings (one more CSV field, one more JSON member).
class RowWriter {
  public:
    RowWriter(OutputFormat format, bool health) noexcept : format_(format), health_(health) {}
    // The line written before the first row, which ends with LF: the CSV header
    // ("path,status,counter,highest,message", with --health ",findings" after it). Empty for the
    // other formats.
    std::string Header() const;
    // A row's line (TextLine, CsvLine or JsonLine), which ends with LF (the Windows stream writes CR LF).
    std::string Line(const repair::TableResult& result) const;
    // The bytes the lines are written in when redirected.
    ByteEncoding Redirected() const noexcept;

  private:
    OutputFormat format_;
    bool health_;
};

// "<path>: <status> (<figures>)", or "<path>: ERROR: <message>" for a table that could not be read or
// written. The figures: "counter 3 -> 9" after a repair, "counter 9, highest 9" beside a counter that
// was compared, "no auto-increment field". A health check's findings follow, each as "; <code>:
// <text>". Line breaks in the path, the message and the findings become spaces and other control
// characters '?' (only a POSIX file name can hold them): one row, one line.
std::string TextLine(const repair::TableResult& result);

// A CSV record (RFC 4180: fields with a comma or a quote quoted, quotes doubled; LF after it, CR LF as the
// Windows stream writes it) under the header "path,status,counter,highest,message". The status is the row's
// status text ("ERROR" for a failure, whose text is the message); counter and highest are empty where there
// is none. Line breaks and control characters as in TextLine, so that one record is one line for tools that
// read lines. With
// --health one more field, "findings": "<code>: <text>" items joined by "; ".
std::string CsvLine(const repair::TableResult& result, bool health = false);

// A JSON Lines record: one object on one line, {"path":…,"status":…,"counter":…,"highest":…,
// "message":…}, the fields as in the CSV record, counter and highest numbers or null. Strings are
// escaped as JSON requires (quotes, backslashes, control characters) and otherwise UTF-8 as they are;
// a byte that is no part of valid UTF-8 becomes U+FFFD.
// With --health also "findings": an array of {"code":…,"text":…, and each figure by its name}.
std::string JsonLine(const repair::TableResult& result, bool health = false);

}  // namespace cli
