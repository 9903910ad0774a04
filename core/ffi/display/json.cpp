#include "ffi/display/json.h"

#include "base/utf8.h"

#include <charconv>

namespace velmor::core::ffi::json {
namespace {

/// A display's plaintext has at most 1,024 bytes, so it cannot nest deeper than this.
constexpr int max_depth = 512;

constexpr char32_t first_high_surrogate = 0xD800;
constexpr char32_t first_low_surrogate = 0xDC00;
constexpr char32_t past_surrogates = 0xE000;
/// What an escape stands for that names half a surrogate pair, since no decoded character can.
constexpr char32_t lone_surrogate = first_high_surrogate;

void append_utf8(std::string& text, char32_t c) {
    const auto byte = [&](char32_t bits) { text += static_cast<char>(bits); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | c >> 6);
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | c >> 12);
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | c >> 18);
        byte(0x80 | (c >> 12 & 0x3F));
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(std::string_view document) : rest_(document) {}

    bool document(Value& value) {
        skip_white_space();
        if (!read_value(value, 0))
            return false;
        skip_white_space();
        return rest_.empty();
    }

private:
    bool read_value(Value& value, int depth) {
        if (depth > max_depth || rest_.empty())
            return false;
        switch (rest_.front()) {
        case '{':
            value.kind = Value::Kind::Object;
            return read_object(value, depth + 1);
        case '[':
            value.kind = Value::Kind::Array;
            return read_array(value, depth + 1);
        case '"':
            value.kind = Value::Kind::String;
            return read_string(value.text);
        case 'n':
            return take("null");
        case 't':
            value.kind = Value::Kind::Boolean;
            return take("true");
        case 'f':
            value.kind = Value::Kind::Boolean;
            return take("false");
        default:
            value.kind = Value::Kind::Number;
            return read_number(value.number);
        }
    }

    bool read_object(Value& object, int depth) {
        rest_.remove_prefix(1);
        skip_white_space();
        if (take("}"))
            return true;
        do {
            skip_white_space();
            std::optional<std::string> key;
            if (!rest_.starts_with('"') || !read_string(key) || !key)
                return false;
            skip_white_space();
            if (!take(":"))
                return false;
            skip_white_space();
            object.members.push_back({std::move(*key), {}});
            if (!read_value(object.members.back().value, depth))
                return false;
            skip_white_space();
        } while (take(","));
        return take("}");
    }

    bool read_array(Value& array, int depth) {
        rest_.remove_prefix(1);
        skip_white_space();
        if (take("]"))
            return true;
        do {
            skip_white_space();
            if (!read_value(array.items.emplace_back(), depth))
                return false;
            skip_white_space();
        } while (take(","));
        return take("]");
    }

    /// The text becomes nothing at a lone surrogate, and the string is still read to its end.
    bool read_string(std::optional<std::string>& text) {
        rest_.remove_prefix(1);
        text.emplace();
        while (!rest_.empty()) {
            const char c = rest_.front();
            rest_.remove_prefix(1);
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                if (text)
                    *text += c;
                continue;
            }
            const auto decoded = read_escape();
            if (!decoded)
                return false;
            if (*decoded == lone_surrogate || !text)
                text.reset();
            else
                append_utf8(*text, *decoded);
        }
        return false;
    }

    /// Gives the escaped character, `lone_surrogate`, or nothing for a broken escape.
    std::optional<char32_t> read_escape() {
        if (rest_.empty())
            return std::nullopt;
        const char c = rest_.front();
        rest_.remove_prefix(1);
        switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'u':
            break;
        default:
            return std::nullopt;
        }
        const auto unit = read_hex();
        if (!unit || *unit < first_high_surrogate || *unit >= past_surrogates)
            return unit;
        if (*unit >= first_low_surrogate || !rest_.starts_with("\\u"))
            return lone_surrogate;
        const std::string_view before = rest_;
        rest_.remove_prefix(2);
        const auto low = read_hex();
        if (!low)
            return std::nullopt;
        if (*low < first_low_surrogate || *low >= past_surrogates) {
            // The next escape stands on its own.
            rest_ = before;
            return lone_surrogate;
        }
        return 0x10000 + ((*unit - first_high_surrogate) << 10) + (*low - first_low_surrogate);
    }

    std::optional<char32_t> read_hex() {
        std::uint16_t unit = 0;
        if (rest_.size() < 4 ||
            std::from_chars(rest_.data(), rest_.data() + 4, unit, 16).ptr != rest_.data() + 4)
            return std::nullopt;
        rest_.remove_prefix(4);
        return char32_t{unit};
    }

    /// Only the form is checked: a number is read by the field that wants it.
    bool read_number(std::string_view& number) {
        const std::string_view start = rest_;
        take("-");
        if (!take("0") && !take_digits())
            return false;
        if (take(".") && !take_digits())
            return false;
        if (take("e") || take("E")) {
            take("+") || take("-");
            if (!take_digits())
                return false;
        }
        number = start.substr(0, start.size() - rest_.size());
        return true;
    }

    bool take_digits() {
        const std::size_t digits = rest_.find_first_not_of("0123456789");
        const std::size_t count = digits == std::string_view::npos ? rest_.size() : digits;
        rest_.remove_prefix(count);
        return count > 0;
    }

    bool take(std::string_view token) {
        if (!rest_.starts_with(token))
            return false;
        rest_.remove_prefix(token.size());
        return true;
    }

    void skip_white_space() {
        const std::size_t end = rest_.find_first_not_of(" \t\n\r");
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end);
    }

    std::string_view rest_;
};

} // namespace

std::optional<Value> parse(std::string_view document) {
    Value value;
    if (!is_valid_utf8(document) || !Reader(document).document(value))
        return std::nullopt;
    return value;
}

} // namespace velmor::core::ffi::json
