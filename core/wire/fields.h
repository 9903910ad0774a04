#pragma once

// The vocabulary of the generated field tables ("wire/tables.h").

#include "base/bytes.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmor::core::wire {

/// What the schema says of a type.
/// - A message has its `name` and its `Fields`, in tag order.
/// - An enum has `names` and `proto_names`, by number.
/// - A oneof has the names of its `members` and their `tags`, by the variant's index.
template <class T>
struct Table;

template <class T>
concept WireMessage = requires {
    typename Table<T>::Fields;
};

template <class T>
concept WireEnum = requires {
    Table<T>::proto_names;
};

template <class T>
concept WireOneof = requires {
    Table<T>::members;
};

template <class T>
concept Optional = std::same_as<T, std::optional<typename T::value_type>>;

template <class T>
concept Repeated = std::same_as<T, std::vector<typename T::value_type>> && !std::same_as<T, Bytes>;

template <class... Entries>
struct List {};

/// A string literal as a template argument.
template <std::size_t Size>
struct Name {
    constexpr Name(const char (&literal)[Size]) { std::copy_n(literal, Size, text); }
    constexpr std::string_view view() const { return {text, Size - 1}; }

    char text[Size];
};

template <class Pointer>
struct MemberType;

template <class Owner, class T>
struct MemberType<T Owner::*> : std::type_identity<T> {};

/// How a signed number is written; the member's type says everything else.
enum class Coding : std::uint8_t { Plain, Zigzag };

template <Name FieldName, auto Member, std::uint32_t Tag, Coding FieldCoding = Coding::Plain>
struct Field {
    using Type = typename MemberType<decltype(Member)>::type;
    static constexpr bool is_oneof = false;
    static constexpr std::string_view name = FieldName.view();
    static constexpr auto member = Member;
    static constexpr std::uint32_t tag = Tag;
    static constexpr Coding coding = FieldCoding;
};

template <Name OneofName, auto Member>
struct Oneof {
    using Type = typename MemberType<decltype(Member)>::type;
    using Variant = typename Type::value_type;
    static constexpr bool is_oneof = true;
    static constexpr std::string_view name = OneofName.view();
    static constexpr auto member = Member;
};

/// What an alternative of a oneof carries: a message is its own payload, a scalar is wrapped.
template <class Alternative>
constexpr auto& payload_of(Alternative& alternative) {
    if constexpr (WireMessage<std::remove_const_t<Alternative>>)
        return alternative;
    else
        return alternative.value;
}

/// Wire enums are open: they hold any 32-bit number, and this tells the ones with a name.
template <WireEnum Enum>
constexpr bool is_named(Enum value) {
    return static_cast<std::uint32_t>(value) < Table<Enum>::names.size();
}

/// The value whose name in the schema ("ERROR_CODE_STALE") is exactly `text`.
template <WireEnum Enum>
constexpr std::optional<Enum> from_proto_name(std::string_view text) {
    const auto& names = Table<Enum>::proto_names;
    const auto found = std::ranges::find(names, text);
    if (found == names.end())
        return std::nullopt;
    return static_cast<Enum>(found - names.begin());
}

} // namespace velmor::core::wire
