#pragma once

// What each lane may carry. The sender and the receiver apply the same rules, which fail with
// `MalformedFrame` or `WireBodyBound`.

#include "channel/frame.h"

namespace velmor::core::channel {

enum class Direction : std::uint8_t { HostToDevice, DeviceToHost };

/// The Control lane takes one envelope, with a body that may travel in this direction.
Result<> validate_remote_control_payload(ByteSpan payload, Direction direction);

/// The other lanes take any bytes, which are judged only if they happen to be an envelope.
Result<> validate_optional_body_lane(ByteSpan payload, RecordChannel lane, Direction direction);

} // namespace velmor::core::channel
