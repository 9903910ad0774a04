#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmor::core::wire {

/// Why bytes are not a message, and where.
struct WireDecodeError {
    enum Kind : std::uint8_t {
        MalformedVarint,
        KeyOutOfRange,
        UnknownWireType,
        ZeroTag,
        /// A field of the schema came with another wire type than its own.
        WrongWireType,
        /// A value runs past the end of the whole input.
        InputTooShort,
        /// A field lies within the input but runs past the end of the message that holds it.
        LengthOverrun,
        DepthExceeded,
        GroupMismatch,
        NotUtf8,
    };

    /// A field by its names in the schema. The members of a oneof go by the oneof's name.
    struct Step {
        std::string_view message;
        std::string_view field;

        bool operator==(const Step&) const = default;
    };

    Kind kind{};
    /// From the innermost field that failed outwards.
    std::vector<Step> path;

    bool operator==(const WireDecodeError&) const = default;
};

} // namespace velmor::core::wire
