#pragma once

#include "base/error.h"
#include "wire/messages.h"

namespace velmor::core::channel {

template <class... Kinds>
bool is_one_of(const wire::frame::Body& body) {
    return (std::holds_alternative<Kinds>(body) || ...);
}

/// An envelope of the channel's own, whose sequence number is always 0.
Bytes encode_envelope(wire::frame::Body body);

/// Gives nothing both for bytes that are no envelope and for an envelope without a body.
std::optional<wire::frame::Body> decode_body(ByteSpan payload);

/// A whole handshake frame around `body`.
Result<Bytes> handshake_frame(wire::frame::Body body);

/// The whole frame with which a host refuses a pairing credential.
Bytes encode_pairing_rejection();

} // namespace velmor::core::channel
