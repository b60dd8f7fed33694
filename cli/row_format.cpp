#include "row_format.h"

#include <array>
#include <initializer_list>

namespace cli {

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

// `text` on one line: each line break (CR LF, LF or CR) becomes a space.
std::string OneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            line += ' ';
        } else {
            line += text[i];
        }
    }
    return line;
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
        line += ": " + OneLine(result.message);
    } else {
        line += " (" + Figures(result) + ")";
    }
    return line + "\r\n";
}

std::string CsvLine(const repair::TableResult& result) {
    const std::string message = result.outcome == repair::Outcome::Failed ? OneLine(result.message)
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

const RowFormat& FormatOf(OutputFormat format) noexcept {
    static constexpr std::array<RowFormat, 2> kFormats{
        RowFormat{"", &TextLine},                                        // OutputFormat::Text
        RowFormat{"path,status,counter,highest,message\r\n", &CsvLine},  // OutputFormat::Csv
    };
    return kFormats[static_cast<std::size_t>(format)];
}

}  // namespace cli
