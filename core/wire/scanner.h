#pragma once

#include "base/bytes.h"
#include "wire/decode_error.h"
#include "wire/key.h"
#include "wire/varint.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmor::core::wire {

/// How many levels of messages and skipped groups may lie below the top-level message.
inline constexpr int depth_budget = 100;

/// As much of a message's table as the rare paths need, which are not compiled per message.
struct MessageOutline {
    struct Field {
        std::uint32_t tag;
        std::string_view name;
    };

    std::string_view name;
    std::span<const Field> fields;
};

/// The steps of decoding that are the same for every message.
///
/// Each step takes the position to read at and returns the position behind what it read, so that
/// the position stays in a register. Null stands for failure, and `error` then says why. Values are
/// checked against the end of the whole input; the end of a nested message is checked between its
/// fields.
class Scanner {
public:
    using Position = const std::uint8_t*;

    /// No field has this key: its wire type doesn't exist.
    static constexpr Key no_key = ~Key{0};

    /// A field whose key has been read. With `no_key`, the message has ended at `at` or has failed.
    struct Field {
        Position at;
        Key key;
    };

    explicit Scanner(Position end) : end_(end) {}

    WireDecodeError& error() { return error_; }

    /// Reads the next key of a message that ends at `limit`. A key of one byte is not checked here:
    /// a bad one matches no field and is refused by `skip_unmatched`.
    Field next_field(Position at, Position limit) {
        if (at == limit)
            return {at, no_key};
        if (at < limit && *at < varint_continues) [[likely]]
            return {at + 1, *at};
        return next_field_slowly(at, limit);
    }

    Position varint(Position at, std::uint64_t& value) {
        if (at != end_ && *at < varint_continues) [[likely]] {
            value = *at;
            return at + 1;
        }
        return long_varint(at, value);
    }

    /// Reads a length, and makes sure that so many bytes follow it.
    Position length(Position at, std::uint64_t& size) {
        at = varint(at, size);
        if (at && size > static_cast<std::uint64_t>(end_ - at)) [[unlikely]]
            return fail(WireDecodeError::InputTooShort);
        return at;
    }

    /// Replaces `value` with the length-delimited value at `at`.
    Position copy(Position at, std::string& value);
    Position copy(Position at, Bytes& value);

    /// Counts the whole occurrences of a length-delimited field that follow one another from
    /// `first` on, so that their list is allocated once. Refuses nothing.
    static std::size_t count_run(Field first, Position limit);

    /// Deals with a key that matched none of the message's: skips an unknown field, and fails on a
    /// known one, whose wire type must be wrong. Returns the next field.
    Field skip_unmatched(const MessageOutline& message, Field field, Position limit, int depth);

    [[gnu::cold]] Position fail(WireDecodeError::Kind kind);

    /// Adds the field with `key`, whose value has just failed, to the error's path.
    [[gnu::cold]] Field fail_in(const MessageOutline& message, Key key);

private:
    Field next_field_slowly(Position at, Position limit);
    Field checked_key(Position at);
    Position long_varint(Position at, std::uint64_t& value);
    Position skip(Field field, int depth);
    Position skip_bytes(Position at, std::size_t count);
    Position skip_group(Field start, int depth);

    Position end_;
    WireDecodeError error_;
};

} // namespace velmor::core::wire
