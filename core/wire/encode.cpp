#include "wire/codec.h"

#include "wire/key.h"
#include "wire/tables.h"
#include "wire/varint.h"

#include <cassert>
#include <cstring>
#include <utility>

// One walk over a message serves both measuring and writing, so the two can't disagree. It runs
// from the last byte to the first: a nested message is then complete before its length is due, and
// nothing is measured twice. The position travels by value, to stay in a register.

namespace velmor::core::wire {
namespace {

/// A position that only counts.
struct Counter {
    std::size_t count = 0;

    Counter varint(std::uint64_t value) const { return {count + varint_length(value)}; }
    Counter bytes(const void*, std::size_t size) const { return {count + size}; }
    std::size_t since(Counter earlier) const { return count - earlier.count; }
};

/// A position in a buffer that is filled towards its front.
struct Writer {
    std::uint8_t* at;

    Writer varint(std::uint64_t value) const {
        std::uint8_t* const start = at - varint_length(value);
        write_varint(value, start);
        return {start};
    }

    Writer bytes(const void* data, std::size_t size) const {
        if (size != 0)
            std::memcpy(at - size, data, size);
        return {at - size};
    }

    std::size_t since(Writer earlier) const { return earlier.at - at; }
};

template <class Position, WireMessage Message>
Position put_fields(Position position, const Message& message);

template <Coding FieldCoding, VarintValue T>
constexpr std::uint64_t as_varint(T value) {
    if constexpr (FieldCoding == Coding::Zigzag)
        return to_zigzag(value);
    else
        return static_cast<std::uint64_t>(value); // Extends the sign of a negative number.
}

/// Puts one occurrence of a field, whatever its value.
template <Key FieldKey, Coding FieldCoding = Coding::Plain, class Position, class T>
[[gnu::always_inline]] inline Position put_value(Position position, const T& value) {
    if constexpr (VarintValue<T>) {
        return position.varint(as_varint<FieldCoding>(value)).varint(FieldKey);
    } else if constexpr (WireMessage<T>) {
        const Position start = put_fields(position, value);
        return start.varint(start.since(position)).varint(FieldKey);
    } else {
        return position.bytes(value.data(), value.size()).varint(value.size()).varint(FieldKey);
    }
}

template <std::size_t Index, class Position, WireOneof Variant>
Position put_member(Position position, const Variant& oneof) {
    return put_value<member_key<Variant, Index>>(position, payload_of(*std::get_if<Index>(&oneof)));
}

template <class Position, WireOneof Variant>
Position put_oneof(Position position, const Variant& oneof) {
    static constexpr auto members = []<std::size_t... Index>(std::index_sequence<Index...>) {
        return std::array{&put_member<Index, Position, Variant>...};
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
    return members[oneof.index()](position, oneof);
}

template <class Entry, class Position, class T>
[[gnu::always_inline]] inline Position put_field(Position position, const T& value) {
    if constexpr (Entry::is_oneof) {
        return value ? put_oneof(position, *value) : position;
    } else {
        constexpr Key key = key_for<T>(Entry::tag);
        if constexpr (Optional<T>) {
            return value ? put_value<key, Entry::coding>(position, *value) : position;
        } else if constexpr (Repeated<T>) {
            for (auto element = value.rbegin(); element != value.rend(); ++element)
                position = put_value<key, Entry::coding>(position, *element);
            return position;
        } else if constexpr (VarintValue<T>) {
            return value != T{} ? put_value<key, Entry::coding>(position, value) : position;
        } else {
            return value.empty() ? position : put_value<key>(position, value);
        }
    }
}

template <class Position, class Message>
Position put_entries(Position position, const Message&, List<>) {
    return position;
}

template <class Position, class Message, class First, class... Rest>
[[gnu::always_inline]] inline Position put_entries(Position position, const Message& message,
                                                   List<First, Rest...>) {
    return put_field<First>(put_entries(position, message, List<Rest...>{}),
                            message.*First::member);
}

template <class Position, WireMessage Message>
Position put_fields(Position position, const Message& message) {
    return put_entries(position, message, typename Table<Message>::Fields{});
}

} // namespace

template <class Message>
std::size_t encoded_length(const Message& message) {
    return put_fields(Counter{}, message).count;
}

template <class Message>
void encode_fields(const Message& message, Bytes& out) {
    const std::size_t start = out.size();
    out.resize(start + encoded_length(message));
    [[maybe_unused]] const Writer front = put_fields(Writer{out.data() + out.size()}, message);
    assert(front.at == out.data() + start);
}

#define INSTANTIATE(Message)                                                                       \
    template std::size_t encoded_length(const Message&);                                           \
    template void encode_fields(const Message&, Bytes&);
VELMOR_WIRE_MESSAGES(INSTANTIATE)

} // namespace velmor::core::wire
