#pragma once

#include "base/bytes.h"
#include "base/error.h"
#include "ffi/records.h"

#include <optional>

namespace velmor::core::ffi {

/// Decodes one received frame. Fails with `InvalidInput` if the bytes are not a frame, if it has no
/// body, if the body breaks its bounds, or if it belongs to the device channel's own handshake.
FfiResult<WireFrame> decode_frame(ByteSpan bytes);

/// The canonical bytes of `frame`. Checks nothing: bounds are the receiver's business.
Bytes encode_frame(WireFrame frame);

/// Judges a host by its greeting or by its refusal, which wins if its code is `Incompatible`.
ProtocolCompatibility handshake_compatibility(std::optional<HelloAck> hello_ack,
                                              std::optional<ErrorFrame> incompatibility);

} // namespace velmor::core::ffi
