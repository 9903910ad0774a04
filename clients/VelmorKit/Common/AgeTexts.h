#pragma once

#include "VelmorPlatform/Time.h"

#include <string>

namespace velmor::OperationalElapsedFormatter {

/// The span to the minute: "0m", "<1m", "5m", "1h 0m", "2d 3h".
std::string string(Date from, Date to);

} // namespace velmor::OperationalElapsedFormatter

namespace velmor::InboxAgeBadge {

/// The age in its largest unit: "59s", "5m", "1h", "2d". A time in the future is "0s".
std::string string(std::uint64_t sinceUnixMs, Date now);

} // namespace velmor::InboxAgeBadge
