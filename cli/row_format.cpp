#include "row_format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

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
    if (result.kind == repair::RowKind::Lock) {
        return result.message;  // what the lock file records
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
std::string FindingsText(const std::vector<repair::Finding>& findings, const char* separator) {
    std::string text;
    for (const repair::Finding& finding : findings) {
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

std::string JsonFindings(const std::vector<repair::Finding>& findings) {
    std::string array = "[";
    for (const repair::Finding& finding : findings) {
        array += (array.size() > 1 ? ",{" : "{");
        array += "\"code\":" + JsonString(finding.code) + ",\"text\":" + JsonString(finding.text);
        for (const repair::Figure& figure : finding.figures) {
            array += "," + JsonString(figure.name) + ":" + JsonFigure(figure.value);
        }
        array += "}";
    }
    return array + "]";
}

std::string JsonStrings(const std::vector<std::string>& texts) {
    std::string array = "[";
    for (const std::string& text : texts) {
        array += (array.size() > 1 ? "," : "") + JsonString(text);
    }
    return array + "]";
}

// A lock row's "lock" object: the net directory and the stamp where the file records them, the tables
// of a PDOXUSRS.LCK, the users of a PDOXUSRS.NET, and whether its layout is known.
std::string JsonLock(const repair::LockFacts& lock) {
    std::string object = "{\"file\":" + JsonString(paradox::lockFileName(lock.kind)) +
                         ",\"layoutKnown\":" + (lock.layoutKnown ? "true" : "false") +
                         ",\"size\":" + std::to_string(lock.size);
    if (lock.layoutKnown && lock.kind == paradox::LockKind::UsersLck) {
        object += ",\"netDir\":" + JsonString(lock.netDir);
    }
    if (lock.stamp) {
        object += ",\"stamp\":" + JsonString(*lock.stamp);
    }
    if (lock.layoutKnown && lock.kind == paradox::LockKind::UsersLck) {
        object += ",\"tables\":" + JsonStrings(lock.tables);
    }
    if (lock.layoutKnown && lock.kind == paradox::LockKind::UsersNet) {
        object += ",\"users\":" + JsonStrings(lock.users);
    }
    return object + "}";
}

const char* KindName(repair::RowKind kind) {
    switch (kind) {
        case repair::RowKind::Folder:
            return "folder";
        case repair::RowKind::Lock:
            return "lock";
        case repair::RowKind::Table:
            break;
    }
    return "table";
}

// A row's value in one column: a text, a number or none, the findings, or a lock row's facts (none on
// the other rows: then the JSON member is left out).
struct FindingsCell {
    const std::vector<repair::Finding>* findings;
};
struct LockCell {
    const std::optional<repair::LockFacts>* lock;
};
using Cell = std::variant<std::string, std::optional<std::int32_t>, FindingsCell, LockCell>;

// Which rows a column is in: every run's, a health check's, or only a health check's JSON objects
// (members that CSV readers counting fields do not meet).
enum class In { All, Health, HealthJson };

struct Column {
    const char* name;  // the CSV header's and the JSON member's
    In in;
    Cell (*cell)(const repair::TableResult& result);
};

// The columns of a CSV record and the members of a JSON object, in their order.
constexpr std::array kColumns{
    Column{"path", In::All, [](const repair::TableResult& result) -> Cell { return result.path; }},
    Column{"status", In::All,
           [](const repair::TableResult& result) -> Cell {
               return std::string(repair::StatusText(result.outcome));
           }},
    Column{"counter", In::All, [](const repair::TableResult& result) -> Cell { return result.counter; }},
    Column{"highest", In::All, [](const repair::TableResult& result) -> Cell { return result.highest; }},
    Column{"message", In::All,
           [](const repair::TableResult& result) -> Cell { return MessageField(result); }},
    Column{"findings", In::Health,
           [](const repair::TableResult& result) -> Cell { return FindingsCell{&result.findings}; }},
    Column{"kind", In::HealthJson,
           [](const repair::TableResult& result) -> Cell { return std::string(KindName(result.kind)); }},
    Column{"lock", In::HealthJson,
           [](const repair::TableResult& result) -> Cell { return LockCell{&result.lock}; }},
};

// `write(column)` for each column of a row of `format`, in order (with `health`, the findings too, and
// in JSON the kind and the lock facts), each written after `separator` but the first; a JSON member
// that `write` leaves empty is left out. Returns what they wrote.
template <class Write>
std::string EachColumn(bool health, OutputFormat format, const char* separator, Write&& write) {
    std::string written;
    for (const Column& column : kColumns) {
        const bool shown = column.in == In::All || (health && column.in == In::Health) ||
                           (health && column.in == In::HealthJson && format == OutputFormat::Json);
        if (!shown) {
            continue;
        }
        const std::string part = write(column);
        if (part.empty() && format == OutputFormat::Json) {
            continue;
        }
        written += (&column == kColumns.data() ? "" : separator) + part;
    }
    return written;
}

// A cell as a CSV field: texts on one line, a missing number empty.
std::string CsvCell(const Cell& cell) {
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return CsvField(OneLine(*text));
    }
    if (const auto* number = std::get_if<std::optional<std::int32_t>>(&cell)) {
        return Number(*number);
    }
    if (const auto* findings = std::get_if<FindingsCell>(&cell)) {
        return CsvField(FindingsText(*findings->findings, "; "));
    }
    return {};  // in JSON only
}

// A cell as a JSON value: texts as they are (escaped), a missing number null.
std::string JsonCell(const Cell& cell) {
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return JsonString(*text);
    }
    if (const auto* number = std::get_if<std::optional<std::int32_t>>(&cell)) {
        return JsonNumber(*number);
    }
    if (const auto* findings = std::get_if<FindingsCell>(&cell)) {
        return JsonFindings(*findings->findings);
    }
    const std::optional<repair::LockFacts>& lock = *std::get<LockCell>(cell).lock;
    return lock ? JsonLock(*lock) : std::string();
}

}  // namespace

std::string TextLine(const repair::TableResult& result) {
    std::string line = OneLine(result.path) + ": " + repair::StatusText(result.outcome);
    if (result.outcome == repair::Outcome::Failed) {
        line += ": " + OneLine(result.message);
    } else if (const std::string figures = Figures(result); !figures.empty()) {
        line += " (" + figures + ")";
    }
    if (!result.findings.empty()) {
        line += "; " + FindingsText(result.findings, "; ");
    }
    return line + "\n";
}

std::string CsvLine(const repair::TableResult& result, bool health) {
    return EachColumn(health, OutputFormat::Csv, ",",
                      [&](const Column& column) { return CsvCell(column.cell(result)); }) +
           "\n";
}

std::string JsonLine(const repair::TableResult& result, bool health) {
    return "{" +
           EachColumn(health, OutputFormat::Json, ",",
                      [&](const Column& column) {
                          const std::string value = JsonCell(column.cell(result));
                          return value.empty() ? value : JsonString(column.name) + ":" + value;
                      }) +
           "}\n";
}

std::string RowWriter::Header() const {
    switch (format_) {
        case OutputFormat::Csv:
            return EachColumn(health_, OutputFormat::Csv, ",",
                              [](const Column& column) { return std::string(column.name); }) +
                   "\n";
        case OutputFormat::Text:
        case OutputFormat::Json:
            break;
    }
    return {};
}

std::string RowWriter::Line(const repair::TableResult& result) const {
    switch (format_) {
        case OutputFormat::Text:
            return TextLine(result);
        case OutputFormat::Csv:
            return CsvLine(result, health_);
        case OutputFormat::Json:
            return JsonLine(result, health_);
    }
    return {};
}

ByteEncoding RowWriter::Redirected() const noexcept {
    switch (format_) {
        case OutputFormat::Text:
        case OutputFormat::Csv:
            break;
        case OutputFormat::Json:
            return ByteEncoding::Utf8;
    }
    return ByteEncoding::Ansi;
}

}  // namespace cli
