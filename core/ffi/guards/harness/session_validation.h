#pragma once

// The shape of harness requests and replies, apart from any state.

#include "ffi/records.h"

#include <string_view>
#include <vector>

namespace velmor::core::ffi {

/// Whether `action_id`, which may be empty, is bounded and printable.
bool valid_action_id(std::string_view action_id);

/// Whether `values` are few, bounded and printable, and set no field twice.
bool valid_values(const std::vector<HarnessValue>& values);

/// Whether the entries of `reply`, and its interaction if it has one, are well formed.
bool valid_reply(const HarnessReply& reply);

} // namespace velmor::core::ffi
