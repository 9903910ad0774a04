#pragma once

// The rules that several guards have in common. Lengths count bytes of UTF-8.

#include "base/error.h"
#include "ffi/records.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace velmor::core::ffi {

inline constexpr std::unexpected<FfiError> invalid_input{FfiError::InvalidInput};

/// Of a pane id, and of the session id in a route.
inline constexpr std::size_t max_route_id_bytes = 256;
inline constexpr std::size_t max_asset_name_bytes = 255;
inline constexpr std::uint64_t max_asset_bytes = 64 * 1024 * 1024;

/// Whether `text` holds 1 to `max_bytes` bytes of any kind.
inline bool is_filled(std::string_view text, std::size_t max_bytes) {
    return !text.empty() && text.size() <= max_bytes;
}

/// Whether `pane_id`, as a guard was made for it, can name a pane: 1 to 256 bytes of UTF-8.
bool is_pane_id(std::string_view pane_id);

/// Whether `text` holds at most `max_bytes` bytes and no control character.
bool is_printable(std::string_view text, std::size_t max_bytes);

/// Whether `text` holds 1 to `max_bytes` bytes and no control character.
inline bool is_identifier(std::string_view text, std::size_t max_bytes) {
    return !text.empty() && is_printable(text, max_bytes);
}

/// Whether no two of `elements` have the same `key`.
template <class Key = std::string_view, class Element, class Projection = std::identity>
bool all_distinct(const std::vector<Element>& elements, Projection key = {}) {
    if (elements.size() < 2)
        return true;
    std::vector<Key> keys;
    keys.reserve(elements.size());
    for (const Element& element : elements)
        keys.emplace_back(std::invoke(key, element));
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

/// Whether `text` is 1 to 4,096 printable bytes.
bool valid_text(std::string_view text);

/// Whether a file may be transferred under this name, type and size.
bool valid_file(std::string_view name, std::string_view mime_type, std::uint64_t size);

/// Whether `asset` is available and described well enough to be read and verified.
bool valid_asset(const ChatAsset& asset);

/// Whether `route` names a pane, its epoch, a chat session and its generation.
bool valid_route(const ChatRoute& route);

/// Whether `route` names either a chat or a terminal attachment, and nothing of the other.
bool valid_media_route(const MediaRoute& route);

/// Whether `state` belongs to a running subscription to a pane at `epoch`.
bool is_subscribed(const ChatState& state, std::uint64_t epoch);

/// Whether a chat of this health takes commands.
inline bool takes_commands(ChatHealth health) {
    return health == ChatHealth::Ready || health == ChatHealth::Partial;
}

/// Whether an error reply with this code proves that the request had no effect.
inline bool proves_refusal(ErrorCode code) {
    return code != ErrorCode::Unspecified && code != ErrorCode::OutcomeUnknown;
}

/// Whether `ack` names `pane_id` and nothing else.
inline bool names_only(const Ack& ack, std::string_view pane_id) {
    return ack.pane_id == pane_id && ack.workspace_id.empty() && ack.path.empty();
}

} // namespace velmor::core::ffi
