#include "row_format.h"

#include <array>
#include <initializer_list>
#include <variant>

#include "one_line.h"
#include "utf8.h"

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
        // A row without figures for another reason (a table that changed while it was read) says why
        // in its findings.
        return result.message.empty() ? kNoAutoIncField : std::string();
    }
    if (result.outcome == Outcome::Fixed) {
        return "counter " + Number(result.counter) + " -> " + Number(result.highest);
    }
    return "counter " + Number(result.counter) + ", highest " + Number(result.highest);
}

// `text` as a JSON string, in quotes. A byte that is no part of valid UTF-8 (a POSIX file name need
// not be UTF-8) becomes U+FFFD, so that the line stays valid JSON.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t from = at;
            if (NextUtf8Character(text, at)) {
                quoted.append(text, from, at - from);
            } else {
                quoted += "\\ufffd";
                ++at;
            }
            continue;
        }
        ++at;
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    quoted += "\\u00";
                    quoted += kHex[byte >> 4];
                    quoted += kHex[byte & 0x0F];
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

std::string JsonNumber(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : "null";
}

// The message column of CSV and JSON: the failure's text, or why a table has no figures.
std::string MessageField(const repair::TableResult& result) {
    if (result.outcome == repair::Outcome::Failed) {
        return result.message;
    }
    if (result.highest) {
        return {};
    }
    // A row that says itself why it has none (a table that kept changing while it was read).
    return result.message.empty() ? kNoAutoIncField : result.message;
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

// The findings as "<code>: <text>" items joined by `separator`.
std::string FindingsText(const repair::TableResult& result, const char* separator) {
    std::string text;
    for (const repair::Finding& finding : result.findings) {
        text += (text.empty() ? "" : separator) + finding.code + ": " + OneLine(finding.text);
    }
    return text;
}

std::string JsonFigure(const repair::FigureValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return JsonString(*text);
    }
    std::string list = "[";
    for (const std::int64_t number : std::get<std::vector<std::int64_t>>(value)) {
        list += (list.size() > 1 ? "," : "") + std::to_string(number);
    }
    return list + "]";
}

std::string JsonFindings(const repair::TableResult& result) {
    std::string array = "[";
    for (const repair::Finding& finding : result.findings) {
        array += (array.size() > 1 ? ",{" : "{");
        array += "\"code\":" + JsonString(finding.code) + ",\"text\":" + JsonString(finding.text);
        for (const repair::Figure& figure : finding.figures) {
            array += "," + JsonString(figure.name) + ":" + JsonFigure(figure.value);
        }
        array += "}";
    }
    return array + "]";
}

}  // namespace

std::string TextLine(const repair::TableResult& result, bool /*health*/) {
    std::string line = OneLine(result.path) + ": " + repair::StatusText(result.outcome);
    if (result.outcome == repair::Outcome::Failed) {
        line += ": " + OneLine(result.message);
    } else if (const std::string figures = Figures(result); !figures.empty()) {
        line += " (" + figures + ")";
    }
    if (!result.findings.empty()) {
        line += "; " + FindingsText(result, "; ");
    }
    return line + "\r\n";
}

std::string CsvLine(const repair::TableResult& result, bool health) {
    const std::string message = OneLine(MessageField(result));
    std::string line;
    const char* separator = "";
    for (const std::string& field : {OneLine(result.path), std::string(repair::StatusText(result.outcome)),
                                     Number(result.counter), Number(result.highest), message}) {
        line += separator + CsvField(field);
        separator = ",";
    }
    if (health) {
        line += "," + CsvField(FindingsText(result, "; "));
    }
    return line + "\r\n";
}

std::string JsonLine(const repair::TableResult& result, bool health) {
    return "{\"path\":" + JsonString(result.path) +
           ",\"status\":" + JsonString(repair::StatusText(result.outcome)) +
           ",\"counter\":" + JsonNumber(result.counter) + ",\"highest\":" + JsonNumber(result.highest) +
           ",\"message\":" + JsonString(MessageField(result)) +
           (health ? ",\"findings\":" + JsonFindings(result) : std::string()) + "}\r\n";
}

const RowFormat& FormatOf(OutputFormat format) noexcept {
    static constexpr std::array<RowFormat, 3> kFormats{
        // OutputFormat::Text
        RowFormat{"", "", &TextLine, ByteEncoding::Ansi},
        // OutputFormat::Csv
        RowFormat{"path,status,counter,highest,message\r\n",
                  "path,status,counter,highest,message,findings\r\n", &CsvLine, ByteEncoding::Ansi},
        // OutputFormat::Json
        RowFormat{"", "", &JsonLine, ByteEncoding::Utf8},
    };
    return kFormats[static_cast<std::size_t>(format)];
}

}  // namespace cli
