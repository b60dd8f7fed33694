#include "row_format.h"

#include <initializer_list>

namespace cli {

const char* const kCsvHeader = "path,status,counter,highest,message\r\n";

namespace {

constexpr const char* kNoAutoIncField = "no auto-increment field";

std::string Number(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

// What stands behind the status, in words; empty for a failure.
std::string Figures(const repair::TableResult& result) {
    using repair::Outcome;
    if (result.outcome == Outcome::Failed) {
        return {};
    }
    if (!result.highest) {
        return kNoAutoIncField;
    }
    if (result.outcome == Outcome::Fixed) {
        return "counter " + Number(result.counter) + " -> " + Number(result.highest);
    }
    return "counter " + Number(result.counter) + ", highest " + Number(result.highest);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string TextLine(const repair::TableResult& result) {
    std::string line = result.path + ": " + repair::StatusText(result.outcome);
    if (result.outcome == repair::Outcome::Failed) {
        line += ": " + result.message;
    } else {
        line += " (" + Figures(result) + ")";
    }
    return line + "\r\n";
}

std::string CsvLine(const repair::TableResult& result) {
    const std::string message = result.outcome == repair::Outcome::Failed ? result.message
                                : result.highest                          ? std::string()
                                                                          : kNoAutoIncField;
    std::string line;
    const char* separator = "";
    for (const std::string& field : {result.path, std::string(repair::StatusText(result.outcome)),
                                     Number(result.counter), Number(result.highest), message}) {
        line += separator + CsvField(field);
        separator = ",";
    }
    return line + "\r\n";
}

}  // namespace cli
