#include "wire/scanner.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace velmor::core::wire {
namespace {

constexpr Scanner::Field failed_field{nullptr, Scanner::no_key};

std::optional<WireDecodeError::Kind> fault_of(std::uint64_t key) {
    if (key > std::numeric_limits<Key>::max())
        return WireDecodeError::KeyOutOfRange;
    if (wire_type_of(static_cast<Key>(key)) > WireType::Fixed32)
        return WireDecodeError::UnknownWireType;
    if (tag_of(static_cast<Key>(key)) == 0)
        return WireDecodeError::ZeroTag;
    return std::nullopt;
}

auto find_field(const MessageOutline& message, Key key) {
    return std::ranges::find(message.fields, tag_of(key), &MessageOutline::Field::tag);
}

} // namespace

Scanner::Position Scanner::copy(Position at, std::string& value) {
    std::uint64_t size = 0;
    if (at = length(at, size); !at)
        return nullptr;
    if (!is_valid_utf8(text_of({at, size})))
        return fail(WireDecodeError::NotUtf8);
    // Unlike `assign`, this is inlined and needn't allow for overlap.
    value.resize_and_overwrite(size, [at, size](char* text, std::size_t) {
        std::memcpy(text, at, size);
        return size;
    });
    return at + size;
}

Scanner::Position Scanner::copy(Position at, Bytes& value) {
    std::uint64_t size = 0;
    if (at = length(at, size); !at)
        return nullptr;
    value.assign(at, at + size);
    return at + size;
}

std::size_t Scanner::count_run(Field first, Position limit) {
    std::size_t count = 0;
    std::uint64_t key = first.key;
    for (Position at = first.at; at && at < limit && key == first.key; ++count) {
        std::uint64_t size = 0;
        at = read_varint(at, limit, size);
        if (!at || size > static_cast<std::uint64_t>(limit - at))
            break;
        at = read_varint(at + size, limit, key);
    }
    return count;
}

Scanner::Field Scanner::skip_unmatched(const MessageOutline& message, Field field, Position limit,
                                       int depth) {
    if (const auto fault = fault_of(field.key))
        return {fail(*fault), no_key};
    if (find_field(message, field.key) != message.fields.end()) {
        fail(WireDecodeError::WrongWireType);
        return fail_in(message, field.key);
    }
    const Position at = skip(field, depth);
    return at ? next_field(at, limit) : failed_field;
}

Scanner::Position Scanner::fail(WireDecodeError::Kind kind) {
    error_.kind = kind;
    return nullptr;
}

Scanner::Field Scanner::fail_in(const MessageOutline& message, Key key) {
    error_.path.push_back({message.name, find_field(message, key)->name});
    return failed_field;
}

Scanner::Field Scanner::next_field_slowly(Position at, Position limit) {
    if (at > limit)
        return {fail(WireDecodeError::LengthOverrun), no_key};
    return checked_key(at);
}

Scanner::Field Scanner::checked_key(Position at) {
    std::uint64_t key = 0;
    if (at = long_varint(at, key); !at)
        return failed_field;
    if (const auto fault = fault_of(key))
        return {fail(*fault), no_key};
    return {at, static_cast<Key>(key)};
}

Scanner::Position Scanner::long_varint(Position at, std::uint64_t& value) {
    at = read_varint(at, end_, value);
    return at ? at : fail(WireDecodeError::MalformedVarint);
}

Scanner::Position Scanner::skip(Field field, int depth) {
    if (depth == 0)
        return fail(WireDecodeError::DepthExceeded);
    std::uint64_t value = 0;
    switch (wire_type_of(field.key)) {
    case WireType::Varint:
        return varint(field.at, value);
    case WireType::Fixed64:
        return skip_bytes(field.at, 8);
    case WireType::Fixed32:
        return skip_bytes(field.at, 4);
    case WireType::LengthDelimited:
        field.at = length(field.at, value);
        return field.at ? field.at + value : nullptr;
    case WireType::StartGroup:
        return skip_group(field, depth);
    case WireType::EndGroup:
        return fail(WireDecodeError::GroupMismatch);
    }
    std::unreachable();
}

Scanner::Position Scanner::skip_bytes(Position at, std::size_t count) {
    if (count > static_cast<std::size_t>(end_ - at))
        return fail(WireDecodeError::InputTooShort);
    return at + count;
}

Scanner::Position Scanner::skip_group(Field start, int depth) {
    for (Position at = start.at; at;) {
        const Field field = checked_key(at);
        if (!field.at)
            break;
        if (wire_type_of(field.key) == WireType::EndGroup) {
            const bool matches = tag_of(field.key) == tag_of(start.key);
            return matches ? field.at : fail(WireDecodeError::GroupMismatch);
        }
        at = skip(field, depth - 1);
    }
    return nullptr;
}

} // namespace velmor::core::wire
