#pragma once

// A strict reader of the small JSON documents inside a push. It keeps every member of an object in
// order, a repeated key included, so that the caller decides what a repetition means, and it judges
// a string's escapes and a number's range only where the caller reads them: a value that a display
// skips may hold anything that JSON allows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::core::ffi::json {

struct Member;

struct Value {
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    /// A number as it is written.
    std::string_view number;
    /// A string with its escapes decoded, or nothing when an escape names half a surrogate pair.
    std::optional<std::string> text;
    std::vector<Value> items;
    std::vector<Member> members;
};

struct Member {
    std::string key;
    Value value;
};

/// Gives nothing unless `document` is UTF-8 holding one JSON value, with white space around it at
/// most, and every key decodes to text. The result points into `document`.
std::optional<Value> parse(std::string_view document);

} // namespace velmor::core::ffi::json
