#pragma once

#include "ffi/records.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmor::core::ffi {

inline const std::string pane = "pane";
inline constexpr std::uint64_t epoch = 3;

/// One row of a table that changes a sound value.
template <class Value>
struct Change {
    const char* name;
    std::function<void(Value&)> apply;

    Value operator()(Value value) const {
        apply(value);
        return value;
    }
};

inline std::string text_of_size(std::size_t size) {
    return std::string(size, 'x');
}

inline ChatState chat_state(std::uint64_t subscription_id = 1, std::uint64_t sequence = 1) {
    return {.epoch = epoch,
            .session_id = "session",
            .generation = 2,
            .subscription_id = subscription_id,
            .sequence = sequence,
            .health = ChatHealth::Ready,
            .capabilities = ChatCapabilities{.input_mode = ChatInputMode::Paste, .media = true}};
}

inline const ChatRoute chat_route{pane, epoch, "session", 2};
inline const MediaRoute terminal_route{pane, epoch, "", 0, 1};

} // namespace velmor::core::ffi
