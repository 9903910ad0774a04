#pragma once

#include "VelmorPlatform/Saturating.h"

#include <chrono>
#include <cstdint>

namespace velmor {

using namespace std::chrono_literals;

/// A delay or a span of monotonic time.
using Duration = std::chrono::nanoseconds;

/// A reading of the monotonic clock, which keeps counting while the machine sleeps.
using Instant = std::chrono::time_point<std::chrono::steady_clock, Duration>;

/// Wall-clock time is floating, so that no time a peer can name overflows it.
using Seconds = std::chrono::duration<double>;
using Date = std::chrono::time_point<std::chrono::system_clock, Seconds>;

/// The delay nearest to a span of any size.
constexpr Duration toDuration(Seconds span) {
    return Duration(saturated<Duration::rep>(span.count() * 1e9));
}

constexpr Date dateFromUnixSeconds(double seconds) {
    return Date(Seconds(seconds));
}

constexpr Date dateFromUnixMs(std::uint64_t milliseconds) {
    return dateFromUnixSeconds(static_cast<double>(milliseconds) / 1000);
}

/// Whole seconds since 1970; 0 for an earlier date.
constexpr std::uint64_t unixSeconds(Date date) {
    return saturated<std::uint64_t>(date.time_since_epoch().count());
}

/// Whole milliseconds since 1970; 0 for an earlier date.
constexpr std::uint64_t unixMs(Date date) {
    // A date made from whole milliseconds may lie a rounding error below them.
    constexpr double roundingError = 0.0005;
    return saturated<std::uint64_t>(date.time_since_epoch().count() * 1000 + roundingError);
}

/// Reads the monotonic clock itself. Models ask their `Scheduler` instead.
Instant continuousNow();

} // namespace velmor
