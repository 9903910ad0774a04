#include "VelmorKit/Common/AgeTexts.h"

#include <fmt/core.h>

namespace velmor {
namespace {

constexpr std::uint64_t minute = 60;
constexpr std::uint64_t hour = 60 * minute;
constexpr std::uint64_t day = 24 * hour;

} // namespace

std::string OperationalElapsedFormatter::string(Date from, Date to) {
    const auto seconds = saturated<std::uint64_t>((to - from).count());
    if (seconds == 0)
        return "0m";
    if (seconds < minute)
        return "<1m";
    if (seconds < hour)
        return fmt::format("{}m", seconds / minute);
    if (seconds < day)
        return fmt::format("{}h {}m", seconds / hour, seconds % hour / minute);
    return fmt::format("{}d {}h", seconds / day, seconds % day / hour);
}

std::string InboxAgeBadge::string(std::uint64_t sinceUnixMs, Date now) {
    const std::uint64_t seconds = saturatingSubtract(unixMs(now), sinceUnixMs) / 1000;
    if (seconds < minute)
        return fmt::format("{}s", seconds);
    if (seconds < hour)
        return fmt::format("{}m", seconds / minute);
    if (seconds < day)
        return fmt::format("{}h", seconds / hour);
    return fmt::format("{}d", seconds / day);
}

} // namespace velmor
