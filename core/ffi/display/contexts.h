#pragma once

// The JSON inside a push's envelope. An unknown key is skipped; a known one that is missing,
// repeated or of the wrong type refuses the whole display.

#include "ffi/records.h"

#include <string_view>

namespace velmor::core::ffi {

inline constexpr std::size_t MAX_TASK_WINDOW = 3;

/// A route id that is unfit to use is dropped, and the rest is still shown.
std::optional<NotificationDisplayContext> read_alert_display(std::string_view plaintext);

std::optional<LiveActivityDisplayContext> read_activity_display(std::string_view plaintext);

} // namespace velmor::core::ffi
