// A small JSON reader for the tests of the console program's JSON Lines: what the program writes is
// read back as a program would, not compared as text.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cli_test {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
    // null, a boolean, a number, a string (UTF-8), an array or an object.
    std::variant<std::nullptr_t,
                 bool,
                 double,
                 std::string,
                 std::shared_ptr<JsonArray>,
                 std::shared_ptr<JsonObject>>
        value;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    double number() const { return std::get<double>(value); }
    const std::string& string() const { return std::get<std::string>(value); }
    const JsonObject& object() const { return *std::get<std::shared_ptr<JsonObject>>(value); }
    const JsonArray& array() const { return *std::get<std::shared_ptr<JsonArray>>(value); }
};

// Parses one JSON text (RFC 8259) whole; nullopt when it is not valid JSON or more follows it.
std::optional<JsonValue> parseJson(const std::string& text);

}  // namespace cli_test
