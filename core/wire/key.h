#pragma once

#include "wire/fields.h"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace velmor::core::wire {

/// The schema uses `Varint` and `LengthDelimited`; the others are only ever skipped.
enum class WireType : std::uint8_t {
    Varint,
    Fixed64,
    LengthDelimited,
    StartGroup,
    EndGroup,
    Fixed32,
};

/// What stands before every value: its field's tag and its wire type.
using Key = std::uint32_t;

constexpr Key make_key(std::uint32_t tag, WireType type) {
    return tag << 3 | static_cast<Key>(type);
}

constexpr std::uint32_t tag_of(Key key) {
    return key >> 3;
}

constexpr WireType wire_type_of(Key key) {
    return static_cast<WireType>(key & 7);
}

template <class T>
concept VarintValue = std::is_integral_v<T> || std::is_enum_v<T>;

/// The key of a field that is held as a `T`.
template <class T>
constexpr Key key_for(std::uint32_t tag) {
    if constexpr (Optional<T> || Repeated<T>)
        return key_for<typename T::value_type>(tag);
    else
        return make_key(tag, VarintValue<T> ? WireType::Varint : WireType::LengthDelimited);
}

/// The key of the member that a oneof holds as alternative `Index`.
template <WireOneof Variant, std::size_t Index>
inline constexpr Key member_key = key_for<std::remove_reference_t<decltype(payload_of(
    std::declval<std::variant_alternative_t<Index, Variant>&>()))>>(Table<Variant>::tags[Index]);

} // namespace velmor::core::wire
