#include "ffi/conversion.h"

#include "ffi/record_layouts.h"
#include "wire/tables.h"

#include <algorithm>
#include <utility>

namespace velmor::core::ffi {
namespace {

constexpr std::uint32_t permille_max = 1000;

/// Moves `from` into `to`, a newly made value of its counterpart. Serves both directions.
template <class From, class To>
void convert(From& from, To& to);

// The exceptions to matching by name and number.

void convert(wire::UsageStatus& from, UsageStatus& to) {
    // The first value would pass an unknown status off as a fresh reading.
    to = wire::is_named(from) ? static_cast<UsageStatus>(from) : UsageStatus::UsageError;
}

void convert(wire::IncompatibleReason& from, std::optional<IncompatibleReason>& to) {
    if (wire::is_named(from) && from != wire::IncompatibleReason::Unspecified)
        to = static_cast<IncompatibleReason>(from);
}

void convert(std::optional<IncompatibleReason>& from, wire::IncompatibleReason& to) {
    to = static_cast<wire::IncompatibleReason>(from.value_or(IncompatibleReason::Unspecified));
}

void convert(wire::LimitWindow& from, LimitWindow& to) {
    convert<wire::LimitWindow, LimitWindow>(from, to);
    to.used_permille = std::min(to.used_permille, permille_max);
}

/// Calls `visit` with each field of `message` and the field of `record` that has its name.
template <class Message, class Record, class... Entries>
void for_each_field(Message& message, Record& record, [[maybe_unused]] auto visit,
                    wire::List<Entries...>) {
    static_assert(sizeof...(Entries) == Layout<Record>::field_names.size());
    (visit(message.*Entries::member,
           field_at<position_of(Layout<Record>::field_names, Entries::name)>(record)),
     ...);
}

/// The unions whose cases hold the fields of their message. Any other case holds one payload.
template <class Union>
constexpr bool is_flattened =
    std::same_as<Union, FrameBody> || std::same_as<Union, LocalRequestBody>;

template <class Union, class Case>
auto& content_of(Case& held) {
    if constexpr (is_flattened<Union>)
        return held;
    else
        return field_at<0>(held);
}

/// Calls `visit.operator()<index>()` for an `index` below `Count`.
template <std::size_t Count>
void with_constant(std::size_t index, auto visit) {
    [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        (void)((Index == index && (visit.template operator()<Index>(), true)) || ...);
    }
    (std::make_index_sequence<Count>{});
}

template <InterfaceUnion Union, wire::WireOneof Oneof>
void convert_case(Union& from, Oneof& to) {
    constexpr auto& cases = Layout<Union>::case_names;
    with_constant<cases.size()>(from.index(), [&]<std::size_t Case>() {
        constexpr std::size_t member = position_of(wire::Table<Oneof>::members, cases[Case]);
        convert(content_of<Union>(*std::get_if<Case>(&from)),
                wire::payload_of(to.template emplace<member>()));
    });
}

/// Leaves `to` absent if the union has no case for the member.
template <wire::WireOneof Oneof, InterfaceUnion Union>
void convert_member(Oneof& from, std::optional<Union>& to) {
    constexpr auto& members = wire::Table<Oneof>::members;
    with_constant<members.size()>(from.index(), [&]<std::size_t Member>() {
        constexpr std::size_t index = position_of(Layout<Union>::case_names, members[Member]);
        if constexpr (index < Layout<Union>::case_names.size()) {
            convert(wire::payload_of(*std::get_if<Member>(&from)),
                    content_of<Union>(to.emplace().template emplace<index>()));
        }
    });
}

template <class From, class To>
void convert(From& from, To& to) {
    if constexpr (std::same_as<From, To>) {
        to = std::move(from);
    } else if constexpr (wire::WireEnum<From> && InterfaceEnum<To>) {
        static_assert(wire::Table<From>::names == Layout<To>::case_names);
        to = wire::is_named(from) ? static_cast<To>(from) : To{};
    } else if constexpr (wire::WireEnum<From> || wire::WireEnum<To>) {
        to = static_cast<To>(from); // Outbound, or a record that keeps the raw number.
    } else if constexpr (wire::Repeated<From>) {
        to.reserve(from.size());
        for (auto& element : from)
            convert(element, to.emplace_back());
    } else if constexpr (wire::Optional<From>) {
        if (!from)
            return;
        if constexpr (wire::WireOneof<typename From::value_type>)
            convert_member(*from, to);
        else
            convert(*from, to.emplace());
    } else if constexpr (InterfaceUnion<From>) {
        convert_case(from, to);
    } else if constexpr (wire::WireMessage<From>) {
        for_each_field(
            from, to, [](auto& on_wire, auto& in_record) { convert(on_wire, in_record); },
            typename wire::Table<From>::Fields{});
    } else {
        for_each_field(
            to, from, [](auto& on_wire, auto& in_record) { convert(in_record, on_wire); },
            typename wire::Table<To>::Fields{});
    }
}

template <class To, class From>
To converted(From& from) {
    To to;
    convert(from, to);
    return to;
}

} // namespace

wire::Frame to_wire(WireFrame&& frame) {
    wire::Frame message{.seq = frame.seq};
    convert(frame.body, message.body.emplace());
    return message;
}

wire::local_request::Body to_wire(LocalRequestBody&& body) {
    return converted<wire::local_request::Body>(body);
}

wire::HelloAck to_wire(HelloAck ack) {
    return converted<wire::HelloAck>(ack);
}

wire::ChatItem to_wire(ChatItem item) {
    return converted<wire::ChatItem>(item);
}

wire::Error to_wire(ErrorFrame error) {
    return converted<wire::Error>(error);
}

std::optional<FrameBody> from_wire(wire::frame::Body&& body) {
    std::optional<FrameBody> record;
    convert_member(body, record);
    return record;
}

CatalogSnapshot from_wire(wire::CatalogSnapshot&& snapshot) {
    return converted<CatalogSnapshot>(snapshot);
}

ErrorFrame from_wire(wire::Error&& error) {
    return converted<ErrorFrame>(error);
}

LocalDevice from_wire(wire::LocalDevice&& device) {
    return converted<LocalDevice>(device);
}

LocalPairOffer from_wire(wire::LocalPairOffer&& offer) {
    return converted<LocalPairOffer>(offer);
}

} // namespace velmor::core::ffi
