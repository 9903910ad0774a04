#pragma once

// The shape of harness switch requests and replies, apart from any state.

#include "ffi/records.h"

namespace velmor::core::ffi {

/// Whether `request` is bounded and carries what its kind needs.
bool valid_request(const HarnessSwitchRequest& request);

/// Whether every text of `reply` is bounded and printable.
bool valid_reply(const HarnessSwitchReply& reply);

/// Whether a request of this kind may be answered with this state.
bool allowed_state(HarnessSwitchRequestKind kind, HarnessSwitchState state);

} // namespace velmor::core::ffi
