#include "ffi/frames.h"

#include "ffi/conversion.h"
#include "wire/bounds.h"
#include "wire/codec.h"
#include "wire/protocol_range.h"

#include <utility>

namespace velmor::core::ffi {

FfiResult<WireFrame> decode_frame(ByteSpan bytes) {
    auto frame = wire::decode_message<wire::Frame>(bytes);
    if (!frame || !frame->body)
        return std::unexpected(FfiError::InvalidInput);
    if (const auto bounded = wire::validate_body_bounds(*frame->body); !bounded)
        return std::unexpected(to_ffi_error(bounded.error()));
    auto body = from_wire(std::move(*frame->body));
    if (!body)
        return std::unexpected(FfiError::InvalidInput);
    return WireFrame{.seq = frame->seq, .body = std::move(*body)};
}

Bytes encode_frame(WireFrame frame) {
    return wire::encode_message(to_wire(std::move(frame)));
}

ProtocolCompatibility handshake_compatibility(std::optional<HelloAck> hello_ack,
                                              std::optional<ErrorFrame> incompatibility) {
    auto verdict = wire::handshake_compatibility(
        hello_ack ? std::optional(to_wire(std::move(*hello_ack))) : std::nullopt,
        incompatibility ? std::optional(to_wire(std::move(*incompatibility))) : std::nullopt);
    const bool has_reason = verdict.reason != wire::IncompatibleReason::Unspecified;
    return {
        .kind = static_cast<ProtocolCompatibilityKind>(verdict.kind),
        .reason = has_reason ? std::optional(static_cast<IncompatibleReason>(verdict.reason))
                             : std::nullopt,
        .peer_protocol_min = verdict.peer_protocol_min,
        .peer_protocol_max = verdict.peer_protocol_max,
        .peer_version = std::move(verdict.peer_version),
        .maintenance_update_supported = verdict.maintenance_update_supported,
        .maintenance_update_command = std::move(verdict.maintenance_update_command),
    };
}

} // namespace velmor::core::ffi
