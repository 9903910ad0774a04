#pragma once

#include "VelmorPlatform/Time.h"

#include <string>

namespace velmor {

/// A locale by its identifier, such as "en_US". The empty one is the user's.
struct Locale {
    std::string identifier;
};

/// A time zone by its identifier, such as "Europe/Berlin". The empty one is the user's.
struct TimeZone {
    std::string identifier;
};

/// Writes a date by a fixed Unicode pattern such as "MMM d", in the locale's words. A date outside
/// the years 1 to 9999 reads as the nearest one inside them.
std::string formatDate(Date date, std::string_view pattern, const Locale& locale,
                       const TimeZone& timeZone);

} // namespace velmor
