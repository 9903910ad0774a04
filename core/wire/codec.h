#pragma once

// The proto3 binary format, for every message of the schema. All of it is pure and reentrant.

#include "base/bytes.h"
#include "wire/decode_error.h"
#include "wire/messages.h"

#include <cstddef>
#include <expected>

namespace velmor::core::wire {

/// Exactly the number of bytes that encoding `message` gives.
template <class Message>
std::size_t encoded_length(const Message& message);

/// Appends the canonical form of `message` to `out`, which grows at most once: fields in tag order,
/// a oneof at the place of its lowest tag, and scalars without presence left out at their default.
template <class Message>
void encode_fields(const Message& message, Bytes& out);

/// The canonical form of `message`, in one allocation.
template <class Message>
Bytes encode_message(const Message& message) {
    Bytes bytes;
    encode_fields(message, bytes);
    return bytes;
}

/// Reads all of `bytes` as one message. Unknown fields are dropped, and a field that occurs again
/// merges into what was read before. The result has not been checked against "wire/bounds.h".
template <class Message>
std::expected<Message, WireDecodeError> decode_message(ByteSpan bytes);

/// The alternative of `frame::Body` that decoding `bytes` as a `Frame` would leave in its body,
/// found by reading the frame's own fields and stepping over the values of its body members
/// unread. Gives nothing when the frame has no body, or when its own fields don't read, which
/// would fail the decode as well. A kind that it gives is no promise that the frame decodes.
std::optional<std::size_t> peek_body_kind(ByteSpan bytes);

} // namespace velmor::core::wire
