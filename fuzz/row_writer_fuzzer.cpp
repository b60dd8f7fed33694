// Fuzz target: the console program's rows of arbitrary results. A row is built from the bytes (any
// path and message bytes, any outcome, a counter and a highest value or none, up to three findings with
// any texts and figures) and written as text, CSV and JSON. Each must be one line; the CSV record and
// the JSON object, read back, must hold the row as row_format.h says they write it. A breach aborts.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/row_format.h"
#include "tests/cli/json_reader.h"
#include "utf8_oracle.h"

namespace {

using cli_test::JsonValue;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The fuzzer's bytes, taken from the front; zeros once they run out.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint64_t bits(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }

    // Up to 255 bytes, the length first.
    std::string text() {
        const std::size_t length = std::min<std::size_t>(byte(), size_ - at_);
        std::string text(reinterpret_cast<const char*>(data_) + at_, length);
        at_ += length;
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The finding codes and figure names are the program's own words; their texts and values are any.
constexpr const char* kCodes[] = {"counter-behind", "record-count",      "duplicate-autoinc",
                                  "missing-index",  "missing-blob-file", "near-full"};
constexpr const char* kFigureNames[] = {"counter", "highest", "header", "chain", "values",
                                        "first",   "field",   "blocks", "limit"};

repair::TableResult resultOf(Bytes& bytes, bool& health) {
    repair::TableResult result;
    const std::uint8_t flags = bytes.byte();
    result.outcome = static_cast<repair::Outcome>((flags & 0x07) % 6);
    result.kind = flags & 0x08 ? repair::RowKind::Folder : repair::RowKind::Table;
    health = (flags & 0x10) != 0;
    if (flags & 0x20) {
        result.counter = static_cast<std::int32_t>(bytes.bits(4));
    }
    if (flags & 0x40) {
        result.highest = static_cast<std::int32_t>(bytes.bits(4));
    }
    result.path = bytes.text();
    result.message = bytes.text();
    for (int findings = bytes.byte() % 4; findings > 0; --findings) {
        repair::Finding finding;
        finding.code = kCodes[bytes.byte() % std::size(kCodes)];
        finding.text = bytes.text();
        for (int figures = bytes.byte() % 3; figures > 0; --figures) {
            // Figure names are distinct within a finding.
            std::string name = kFigureNames[bytes.byte() % std::size(kFigureNames)];
            const bool taken = std::any_of(finding.figures.begin(), finding.figures.end(),
                                           [&](const repair::Figure& f) { return f.name == name; });
            const std::uint8_t kind = bytes.byte();
            const auto number = [&] { return static_cast<std::int64_t>(bytes.bits(8)); };
            repair::FigureValue value;
            if (kind % 3 == 0) {
                value = number();
            } else if (kind % 3 == 1) {
                value = bytes.text();
            } else {
                std::vector<std::int64_t> list(static_cast<std::size_t>(kind / 3 % 4));
                std::generate(list.begin(), list.end(), number);
                value = std::move(list);
            }
            if (!taken) {
                finding.figures.push_back({std::move(name), std::move(value)});
            }
        }
        result.findings.push_back(std::move(finding));
    }
    return result;
}

// `text` on one line as the rows write it: each line break (CR LF, LF or CR) a space, every other
// control character a '?'.
std::string oneLine(std::string_view text) {
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (text.substr(at, 2) == "\r\n") {
            continue;  // the LF makes the space
        }
        line += byte == '\r' || byte == '\n' ? ' ' : byte < 0x20 || byte == 0x7F ? '?' : text[at];
    }
    return line;
}

// `text` as a JSON string holds it: each byte that is no part of well-formed UTF-8 is U+FFFD.
std::string utf8Of(std::string_view text) {
    std::string utf8;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<fuzz::Utf8Character> c = fuzz::utf8At(text, at);
        const std::size_t length = c ? c->length : 1;
        utf8 += c ? text.substr(at, length) : "\xEF\xBF\xBD";
        at += length;
    }
    return utf8;
}

// The message column: a failure's text, or why a table has no figures.
std::string messageOf(const repair::TableResult& result) {
    if (result.outcome == repair::Outcome::Failed) {
        return result.message;
    }
    if (result.highest) {
        return "";
    }
    // A row that says itself why it has no figures (a table that kept changing while it was read).
    return result.message.empty() ? "no auto-increment field" : result.message;
}

// One line: LF at its end and no other CR or LF.
void requireOneLine(const std::string& line) {
    require(line.ends_with('\n') && line.find_first_of("\r\n") == line.size() - 1);
}

// The fields of `line` read as one CSV record (RFC 4180) and its LF; nullopt when it is none.
std::optional<std::vector<std::string>> csvRecord(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        std::string field;
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                if (at == line.size()) {
                    return std::nullopt;
                }
                if (line[at] == '"') {
                    if (line.substr(at, 2) != "\"\"") {
                        break;
                    }
                    ++at;
                }
                field += line[at];
            }
            ++at;
        } else {
            for (; at < line.size() && std::string_view(",\"\r\n").find(line[at]) == std::string_view::npos;
                 ++at) {
                field += line[at];
            }
        }
        fields.push_back(std::move(field));
        if (line.substr(at) == "\n") {
            return fields;
        }
        if (at == line.size() || line[at] != ',') {
            return std::nullopt;
        }
        ++at;
    }
}

// A counter or highest column: the number, or empty for none.
void requireCsvNumber(const std::string& field, const std::optional<std::int32_t>& value) {
    if (!value) {
        require(field.empty());
        return;
    }
    std::int32_t read = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), read);
    require(error == std::errc() && end == field.data() + field.size() && read == *value);
}

void checkCsv(const repair::TableResult& result, bool health) {
    const std::string line = cli::CsvLine(result, health);
    requireOneLine(line);
    const std::optional<std::vector<std::string>> fields = csvRecord(line);
    require(fields && fields->size() == (health ? 6u : 5u));
    require((*fields)[0] == oneLine(result.path));
    require((*fields)[1] == repair::StatusText(result.outcome));
    requireCsvNumber((*fields)[2], result.counter);
    requireCsvNumber((*fields)[3], result.highest);
    require((*fields)[4] == oneLine(messageOf(result)));
    if (health) {
        std::string findings;
        for (const repair::Finding& finding : result.findings) {
            findings += (findings.empty() ? "" : "; ") + finding.code + ": " + oneLine(finding.text);
        }
        require((*fields)[5] == findings);
    }
}

const JsonValue& member(const cli_test::JsonObject& object, const std::string& key) {
    const auto found = object.find(key);
    require(found != object.end());
    return found->second;
}

bool isString(const JsonValue& value, const std::string& expected) {
    return std::holds_alternative<std::string>(value.value) && value.string() == expected;
}

bool isNumber(const JsonValue& value, double expected) {
    return std::holds_alternative<double>(value.value) && value.number() == expected;
}

bool isNumberOrNull(const JsonValue& value, const std::optional<std::int32_t>& expected) {
    return expected ? isNumber(value, *expected) : value.isNull();
}

void checkJsonFinding(const JsonValue& value, const repair::Finding& finding) {
    require(std::holds_alternative<std::shared_ptr<cli_test::JsonObject>>(value.value));
    const cli_test::JsonObject& object = value.object();
    require(object.size() == 2 + finding.figures.size());
    require(isString(member(object, "code"), finding.code));
    require(isString(member(object, "text"), utf8Of(finding.text)));
    for (const repair::Figure& figure : finding.figures) {
        const JsonValue& read = member(object, figure.name);
        if (const auto* number = std::get_if<std::int64_t>(&figure.value)) {
            // A double holds the nearest value, as the reader's strtod gives it.
            require(isNumber(read, static_cast<double>(*number)));
        } else if (const auto* text = std::get_if<std::string>(&figure.value)) {
            require(isString(read, utf8Of(*text)));
        } else {
            const auto& numbers = std::get<std::vector<std::int64_t>>(figure.value);
            require(std::holds_alternative<std::shared_ptr<cli_test::JsonArray>>(read.value));
            require(read.array().size() == numbers.size());
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                require(isNumber(read.array()[i], static_cast<double>(numbers[i])));
            }
        }
    }
}

void checkJson(const repair::TableResult& result, bool health) {
    const std::string line = cli::JsonLine(result, health);
    requireOneLine(line);
    const std::optional<JsonValue> read = cli_test::parseJson(line);
    require(read && std::holds_alternative<std::shared_ptr<cli_test::JsonObject>>(read->value));
    const cli_test::JsonObject& object = read->object();
    // A health row also says what it stands for; a lock row adds what its lock file records.
    require(object.size() == (health ? (result.lock ? 8u : 7u) : 5u));
    require(isString(member(object, "path"), utf8Of(result.path)));
    require(isString(member(object, "status"), repair::StatusText(result.outcome)));
    require(isNumberOrNull(member(object, "counter"), result.counter));
    require(isNumberOrNull(member(object, "highest"), result.highest));
    require(isString(member(object, "message"), utf8Of(messageOf(result))));
    if (health) {
        require(
            isString(member(object, "kind"), result.kind == repair::RowKind::Folder ? "folder" : "table"));
        const JsonValue& findings = member(object, "findings");
        require(std::holds_alternative<std::shared_ptr<cli_test::JsonArray>>(findings.value));
        require(findings.array().size() == result.findings.size());
        for (std::size_t i = 0; i < result.findings.size(); ++i) {
            checkJsonFinding(findings.array()[i], result.findings[i]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    bool health = false;
    const repair::TableResult result = resultOf(bytes, health);

    const std::string text = cli::TextLine(result);
    requireOneLine(text);
    require(text.starts_with(oneLine(result.path) + ": " + repair::StatusText(result.outcome)));
    checkCsv(result, health);
    checkJson(result, health);
    return 0;
}
