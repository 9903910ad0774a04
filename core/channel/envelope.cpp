#include "channel/envelope.h"

#include "channel/frame.h"
#include "wire/codec.h"

namespace velmor::core::channel {

Bytes encode_envelope(wire::frame::Body body) {
    return wire::encode_message(wire::Frame{.body = std::move(body)});
}

std::optional<wire::frame::Body> decode_body(ByteSpan payload) {
    auto envelope = wire::decode_message<wire::Frame>(payload);
    if (!envelope)
        return std::nullopt;
    return std::move(envelope->body);
}

Result<Bytes> handshake_frame(wire::frame::Body body) {
    return frame::encode_handshake(encode_envelope(std::move(body)));
}

Bytes encode_pairing_rejection() {
    return *handshake_frame(
        wire::Error{.code = wire::ErrorCode::Invalid, .message = "pairing credential rejected"});
}

} // namespace velmor::core::channel
