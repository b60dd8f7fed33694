/*
 * Parses a JSON text into a tree of values by recursive descent, and yields nothing if any part of
 * the text is malformed. One cursor moves forward through the text, shared by all the parsing
 * methods; each starts at the cursor and leaves it just after what it has read. Objects and arrays
 * call back into the general value method for their members, which is how nesting works. Errors
 * travel as exceptions up to the public function, which turns them into an empty result.
 */
#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace cli_test {

namespace {

// Serves for a single pass over one text, as the cursor is never set back.
class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text) {}

    // Only white space may follow the value, so "1 2" is refused.
    JsonValue Whole() {
        JsonValue value = Value();
        Space();
        if (at_ != text_.size()) {
            throw std::runtime_error("more after the value");
        }
        return value;
    }

  private:
    // The first character decides the kind of value. Whatever is not an object, array, string or
    // known word goes to Number, which therefore also rejects stray characters and an early end.
    JsonValue Value() {
        Space();
        const char c = Peek();
        if (c == '{') {
            return {Object()};
        }
        if (c == '[') {
            return {Array()};
        }
        if (c == '"') {
            return {String()};
        }
        if (Word("null")) {
            return {nullptr};
        }
        if (Word("true")) {
            return {true};
        }
        if (Word("false")) {
            return {false};
        }
        return {Number()};
    }

    // After a comma a key must follow, so {"a":1,} fails where String expects its opening quote.
    std::shared_ptr<JsonObject> Object() {
        auto object = std::make_shared<JsonObject>();
        Expect('{');
        Space();
        if (Peek() == '}') {
            ++at_;
            return object;
        }
        for (;;) {
            Space();
            std::string key = String();
            Space();
            Expect(':');
            // emplace doesn't replace an existing entry but reports it in second, so a repeated
            // key is an error, not a silent choice between two values.
            if (!object->emplace(std::move(key), Value()).second) {
                throw std::runtime_error("a key twice");
            }
            Space();
            if (Peek() == '}') {
                ++at_;
                return object;
            }
            Expect(',');
        }
    }

    std::shared_ptr<JsonArray> Array() {
        auto array = std::make_shared<JsonArray>();
        Expect('[');
        Space();
        if (Peek() == ']') {
            ++at_;
            return array;
        }
        for (;;) {
            // After a comma this needs another value, so "[1,]" fails at the bracket.
            array->push_back(Value());
            Space();
            if (Peek() == ']') {
                ++at_;
                return array;
            }
            Expect(',');
        }
    }

    std::string String() {
        Expect('"');
        std::string out;
        for (;;) {
            const char c = Next();
            if (c == '"') {
                return out;
            }
            // The cast matters where char is signed: bytes of UTF-8 sequences from 0x80 up would
            // be negative there and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                throw std::runtime_error("a control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            const char escaped = Next();
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    AppendUtf8(out, CodePoint());
                    break;
                default:
                    throw std::runtime_error("an unknown escape");
            }
        }
    }

    // The code point of a \u escape (its "\u" read), joining a surrogate pair.
    unsigned long CodePoint() {
        unsigned long unit = Hex4();
        if (unit >= 0xD800 && unit < 0xDC00) {
            Expect('\\');
            Expect('u');
            const unsigned long low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) {
                throw std::runtime_error("an unpaired surrogate");
            }
            // Each half supplies ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            throw std::runtime_error("an unpaired surrogate");
        }
        return unit;
    }

    // Reads exactly four digits in either case, so the value is at most 0xFFFF; "00e9" gives 233.
    unsigned long Hex4() {
        unsigned long value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Next();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                throw std::runtime_error("not a hex digit");
            }
            value = value * 16 + static_cast<unsigned long>(digit);
        }
        return value;
    }

    // The lead byte holds the top bits and each further byte the next six. 0xE9 becomes C3 A9, and
    // 0x1F600 becomes F0 9F 98 80. CodePoint has already ruled out lone surrogates.
    static void AppendUtf8(std::string& out, unsigned long point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    // Checks the form by hand before converting, since strtod alone would also take forms that
    // JSON lacks, such as "+1", "0x10" or "inf".
    double Number() {
        const std::size_t start = at_;
        if (Peek() == '-') {
            ++at_;
        }
        // A leading zero stands alone: "01" is read as 0, and the 1 left over makes the caller
        // fail.
        if (Peek() == '0') {
            ++at_;
        } else if (!Digits()) {
            throw std::runtime_error("not a value");
        }
        if (Peek() == '.') {
            ++at_;
            if (!Digits()) {
                throw std::runtime_error("no digits after the point");
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') {
                ++at_;
            }
            if (!Digits()) {
                throw std::runtime_error("no exponent");
            }
        }
        return std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    }

    // Returns whether there was at least one digit.
    bool Digits() {
        const std::size_t start = at_;
        while (Peek() >= '0' && Peek() <= '9') {
            ++at_;
        }
        return at_ > start;
    }

    // Moves the cursor only on a match. What follows is not looked at here, so in "nullx" the x is
    // left for the caller to refuse.
    bool Word(const char* word) {
        const std::string w = word;
        if (text_.compare(at_, w.size(), w) != 0) {
            return false;
        }
        at_ += w.size();
        return true;
    }

    void Space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    // At the end this gives '\0', which equals none of the characters the parser looks for, so
    // callers need no check for the end.
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    // Unlike Peek, this consumes the character and throws at the end, which is what stops an
    // unclosed string.
    char Next() {
        if (at_ >= text_.size()) {
            throw std::runtime_error("the text ends early");
        }
        return text_[at_++];
    }
    void Expect(char c) {
        if (Next() != c) {
            throw std::runtime_error(std::string("expected ") + c);
        }
    }

    // A reference, not a copy, so the text must outlive the parser.
    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

// The reason for a failure is dropped. The text "null" is a success and gives a value holding
// null, unlike the empty optional.
std::optional<JsonValue> parseJson(const std::string& text) {
    try {
        return Parser(text).Whole();
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

}  // namespace cli_test
