#include "wire/readable_text.h"

#include "base/utf8.h"
#include "wire/tables.h"

#include <unicode/uchar.h>

#include <charconv>
#include <ostream>
#include <utility>

namespace velmor::core::wire {
namespace {

bool is_printable(char32_t character) {
    const auto code_point = static_cast<UChar32>(character);
    return character == ' ' || (!(U_GET_GC_MASK(code_point) & (U_GC_C_MASK | U_GC_Z_MASK)) &&
                                !u_hasBinaryProperty(code_point, UCHAR_GRAPHEME_EXTEND));
}

/// The escape of a character that has a short one, else empty.
std::string_view short_escape(char32_t character) {
    switch (character) {
    case '\\':
        return R"(\\)";
    case '"':
        return R"(\")";
    case '\t':
        return R"(\t)";
    case '\r':
        return R"(\r)";
    case '\n':
        return R"(\n)";
    case '\0':
        return R"(\0)";
    default:
        return {};
    }
}

class Printer {
public:
    explicit Printer(std::ostream& sink) : sink_(sink) {}

    template <class T>
    void print(const T& value) {
        if constexpr (WireMessage<T>) {
            put(Table<T>::name);
            print_fields(value, typename Table<T>::Fields{});
        } else if constexpr (WireOneof<T>) {
            put(Table<T>::members[value.index()]);
            put("(");
            std::visit([this](const auto& member) { this->print(payload_of(member)); }, value);
            put(")");
        } else if constexpr (WireEnum<T>) {
            const auto number = std::to_underlying(value);
            is_named(value) ? put(Table<T>::names[number]) : put_number(number);
        } else if constexpr (std::same_as<T, bool>) {
            put(value ? "true" : "false");
        } else {
            put_number(value);
        }
    }

    template <class T>
    void print(const std::optional<T>& value) {
        if (!value)
            return put("None");
        put("Some(");
        print(*value);
        put(")");
    }

    template <class T>
    void print(const std::vector<T>& list) {
        put("[");
        const char* separator = "";
        for (const T& element : list) {
            put(std::exchange(separator, ", "));
            print(element);
        }
        put("]");
    }

    void print(const std::string& text) {
        put("\"");
        for (std::string_view rest = text; !rest.empty();) {
            const char* const start = rest.data();
            const char32_t character = take_code_point(rest);
            if (const std::string_view escape = short_escape(character); !escape.empty()) {
                put(escape);
            } else if (is_printable(character)) {
                put({start, rest.data()});
            } else {
                put("\\u{");
                put_number(std::uint32_t{character}, 16);
                put("}");
            }
        }
        put("\"");
    }

private:
    void print_fields(const auto&, List<>) {}

    template <class... Entries>
    void print_fields(const auto& message, List<Entries...>) {
        const char* separator = " { ";
        for (const bool oneofs : {false, true}) {
            ((Entries::is_oneof == oneofs
                  ? (put_label(separator, Entries::name), print(message.*Entries::member))
                  : void()),
             ...);
        }
        put(" }");
    }

    [[gnu::noinline]] void put_label(const char*& separator, std::string_view name) {
        put(std::exchange(separator, ", "));
        put(name);
        put(": ");
    }

    /// Bypasses the stream's own formatting, which its flags and locale could change.
    [[gnu::noinline]] void put_number(std::integral auto number, int base = 10) {
        std::array<char, 20> digits{};
        put({digits.data(), std::to_chars(digits.begin(), digits.end(), number, base).ptr});
    }

    void put(std::string_view text) { sink_.write(text.data(), std::ssize(text)); }

    std::ostream& sink_;
};

} // namespace

template <class Value>
bool readable_text(const Value& value, std::ostream& sink) {
    Printer(sink).print(value);
    return !sink.fail();
}

#define INSTANTIATE(Value) template bool readable_text(const Value&, std::ostream&);
VELMOR_WIRE_MESSAGES(INSTANTIATE)
VELMOR_WIRE_ONEOFS(INSTANTIATE)

} // namespace velmor::core::wire
