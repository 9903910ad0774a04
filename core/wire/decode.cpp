#include "wire/codec.h"

#include "wire/scanner.h"
#include "wire/tables.h"

#include <utility>

// A failed decode is discarded whole, so every value is read straight into its final place.

namespace velmor::core::wire {
namespace {

using Position = Scanner::Position;

template <class Entry>
constexpr std::size_t tag_count() {
    if constexpr (Entry::is_oneof)
        return Table<typename Entry::Variant>::tags.size();
    else
        return 1;
}

template <class Entry>
constexpr void add_to_outline(MessageOutline::Field*& next) {
    if constexpr (Entry::is_oneof) {
        for (const std::uint32_t tag : Table<typename Entry::Variant>::tags)
            *next++ = {tag, Entry::name};
    } else {
        *next++ = {Entry::tag, Entry::name};
    }
}

template <class... Entries>
constexpr auto outline_fields(List<Entries...>) {
    std::array<MessageOutline::Field, (tag_count<Entries>() + ... + 0)> fields{};
    [[maybe_unused]] MessageOutline::Field* next = fields.data();
    (add_to_outline<Entries>(next), ...);
    return fields;
}

template <WireMessage Message>
constexpr auto fields_of = outline_fields(typename Table<Message>::Fields{});

template <WireMessage Message>
constexpr MessageOutline outline_of{Table<Message>::name, fields_of<Message>};

template <WireMessage Message>
Position read_fields(Scanner& scanner, Position at, Position limit, int depth, Message& message);

/// Reads one occurrence of a field and merges it into `value`.
template <Coding FieldCoding = Coding::Plain, class T>
[[gnu::always_inline]] inline Position read_value(Scanner& scanner, Position at, int depth,
                                                  T& value) {
    if constexpr (Optional<T>) {
        if (!value)
            value.emplace();
        return read_value<FieldCoding>(scanner, at, depth, *value);
    } else if constexpr (Repeated<T>) {
        return read_value<FieldCoding>(scanner, at, depth, value.emplace_back());
    } else if constexpr (VarintValue<T>) {
        std::uint64_t number = 0;
        at = scanner.varint(at, number);
        if constexpr (FieldCoding == Coding::Zigzag)
            value = from_zigzag(static_cast<std::uint32_t>(number));
        else
            value = static_cast<T>(number);
        return at;
    } else if constexpr (WireMessage<T>) {
        if (depth == 0)
            return scanner.fail(WireDecodeError::DepthExceeded);
        std::uint64_t size = 0;
        at = scanner.length(at, size);
        return at ? read_fields(scanner, at, at + size, depth - 1, value) : nullptr;
    } else {
        return scanner.copy(at, value);
    }
}

/// Merges into the member that the oneof holds if it is this one, and else replaces it.
template <std::size_t Index, WireOneof Variant>
Position read_member(Scanner& scanner, Position at, int depth, std::optional<Variant>& oneof) {
    if (!oneof || oneof->index() != Index)
        oneof.emplace(std::in_place_index<Index>);
    return read_value(scanner, at, depth, payload_of(*std::get_if<Index>(&*oneof)));
}

/// The function that reads the member with `key`, or null if the oneof has none.
template <WireOneof Variant>
auto member_reader(Key key) {
    using Reader = Position (*)(Scanner&, Position, int, std::optional<Variant>&);
    static constexpr auto by_tag = []<std::size_t... Index>(std::index_sequence<Index...>) {
        std::array<std::pair<Key, Reader>, Table<Variant>::tags.back() + 1> members{};
        members.fill({Scanner::no_key, nullptr});
        ((members[Table<Variant>::tags[Index]] = {member_key<Variant, Index>,
                                                  &read_member<Index, Variant>}),
         ...);
        return members;
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});

    const std::uint32_t tag = tag_of(key);
    return tag < by_tag.size() && by_tag[tag].first == key ? by_tag[tag].second : nullptr;
}

/// If `field` is the one that `Entry` describes, reads it and moves `field` on to the next.
template <class Entry, WireMessage Message>
[[gnu::always_inline]] inline void read_field(Scanner& scanner, Scanner::Field& field,
                                              Position limit, int depth, Message& message) {
    auto& value = message.*Entry::member;
    const auto move_on = [&](Position at) __attribute__((always_inline)) {
        field =
            at ? scanner.next_field(at, limit) : scanner.fail_in(outline_of<Message>, field.key);
    };

    if constexpr (Entry::is_oneof) {
        if (const auto read = member_reader<typename Entry::Variant>(field.key))
            move_on(read(scanner, field.at, depth, value));
    } else {
        constexpr Key key = key_for<typename Entry::Type>(Entry::tag);
        if constexpr (Repeated<typename Entry::Type>) {
            if (field.key == key && value.empty())
                value.reserve(Scanner::count_run(field, limit));
            while (field.key == key)
                move_on(read_value<Entry::coding>(scanner, field.at, depth, value));
        } else if (field.key == key) {
            move_on(read_value<Entry::coding>(scanner, field.at, depth, value));
        }
    }
}

template <WireMessage Message, class... Entries>
[[gnu::always_inline]] inline void
read_in_order(Scanner& scanner, Scanner::Field& field, [[maybe_unused]] Position limit,
              [[maybe_unused]] int depth, Message& message, List<Entries...>) {
    (read_field<Entries>(scanner, field, limit, depth, message), ...);
}

/// Senders write fields in tag order, so one straight pass over the table usually reads them all.
/// Any other order just takes more passes.
template <WireMessage Message>
Position read_fields(Scanner& scanner, Position at, Position limit, int depth, Message& message) {
    Scanner::Field field = scanner.next_field(at, limit);
    while (field.key != Scanner::no_key) {
        const Position before = field.at;
        read_in_order(scanner, field, limit, depth, message, typename Table<Message>::Fields{});
        if (field.at == before)
            field = scanner.skip_unmatched(outline_of<Message>, field, limit, depth);
    }
    return field.at;
}

/// The position of the oneof's member with `key`, or nothing if the oneof has none.
template <WireOneof Variant>
std::optional<std::size_t> member_position(Key key) {
    static constexpr auto by_tag = []<std::size_t... Index>(std::index_sequence<Index...>) {
        std::array<std::pair<Key, std::size_t>, Table<Variant>::tags.back() + 1> members{};
        members.fill({Scanner::no_key, 0});
        ((members[Table<Variant>::tags[Index]] = {member_key<Variant, Index>, Index}), ...);
        return members;
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});

    const std::uint32_t tag = tag_of(key);
    if (tag < by_tag.size() && by_tag[tag].first == key)
        return by_tag[tag].second;
    return std::nullopt;
}

/// Steps over the value of a member whose key has been read, as `read_member` would read it.
Position skip_member(Scanner& scanner, Scanner::Field field) {
    std::uint64_t value = 0;
    if (wire_type_of(field.key) == WireType::Varint)
        return scanner.varint(field.at, value);
    const Position at = scanner.length(field.at, value);
    return at ? at + value : nullptr;
}

/// Reads a field of a `Frame` as `read_field` does, except that a body member only sets `kind`.
template <class Entry>
void peek_field(Scanner& scanner, Scanner::Field& field, Position limit, Frame& frame,
                std::optional<std::size_t>& kind) {
    if constexpr (Entry::is_oneof) {
        if (const auto position = member_position<typename Entry::Variant>(field.key)) {
            const Position at = skip_member(scanner, field);
            field = at ? scanner.next_field(at, limit) : Scanner::Field{nullptr, Scanner::no_key};
            kind = *position;
        }
    } else {
        read_field<Entry>(scanner, field, limit, depth_budget, frame);
    }
}

template <class... Entries>
void peek_in_order(Scanner& scanner, Scanner::Field& field, Position limit, Frame& frame,
                   std::optional<std::size_t>& kind, List<Entries...>) {
    (peek_field<Entries>(scanner, field, limit, frame, kind), ...);
}

} // namespace

std::optional<std::size_t> peek_body_kind(ByteSpan bytes) {
    if (bytes.empty())
        return std::nullopt;
    const Position end = bytes.data() + bytes.size();
    Scanner scanner(end);
    Frame frame;
    std::optional<std::size_t> kind;
    Scanner::Field field = scanner.next_field(bytes.data(), end);
    while (field.key != Scanner::no_key) {
        const Position before = field.at;
        peek_in_order(scanner, field, end, frame, kind, Table<Frame>::Fields{});
        if (field.at == before)
            field = scanner.skip_unmatched(outline_of<Frame>, field, end, depth_budget);
    }
    return field.at ? kind : std::nullopt;
}

template <class Message>
std::expected<Message, WireDecodeError> decode_message(ByteSpan bytes) {
    std::expected<Message, WireDecodeError> result;
    // An empty span may start at null, which would read as a failure.
    if (!bytes.empty()) {
        const Position end = bytes.data() + bytes.size();
        Scanner scanner(end);
        if (!read_fields(scanner, bytes.data(), end, depth_budget, *result))
            result = std::unexpected(std::move(scanner.error()));
    }
    return result;
}

#define INSTANTIATE(Message)                                                                       \
    template std::expected<Message, WireDecodeError> decode_message<Message>(ByteSpan);
VELMOR_WIRE_MESSAGES(INSTANTIATE)

} // namespace velmor::core::wire
