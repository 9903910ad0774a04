#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// Milestones of a launch or a connection. Safe on any thread.
namespace velmor::VelmorTrace {

/// Whole milliseconds since the first reading in this process.
std::int64_t elapsedMilliseconds();

/// Logs the milestone with the time elapsed, and marks it with a signpost.
void mark(std::string_view name, std::optional<std::string_view> host = std::nullopt);

} // namespace velmor::VelmorTrace
