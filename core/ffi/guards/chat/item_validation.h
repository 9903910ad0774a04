#pragma once

#include "ffi/records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::core::ffi {

/// Checks the items of one snapshot or event on their own: the shape and size of each, and that
/// no two share an id or a position. Gives the bytes that they take on the wire, with an allowance
/// for framing, or nothing if any rule is broken.
std::optional<std::uint64_t> measure_items(const std::vector<ChatItem>& items);

/// A task list is re-projected plan state, so it never counts as a position in the transcript.
inline bool is_task_list(const ChatItem& item) {
    return item.kind && std::holds_alternative<ChatItemKind::Tasks>(*item.kind);
}

} // namespace velmor::core::ffi
