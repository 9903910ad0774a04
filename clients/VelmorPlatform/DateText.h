#pragma once

#include "VelmorPlatform/Time.h"

#include <string>

namespace velmor {

/// A locale by its identifier, such as "en_US". The empty one is the user's.
struct Locale {
    std::string identifier;
};

/// A time zone by its identifier, such as "Europe/Berlin". The empty one is the user's, as it is
/// set when the date is written or reckoned: a user who moves to another zone sees the next date in
/// it.
struct TimeZone {
    std::string identifier;
};

/// Writes a date by a fixed Unicode pattern such as "MMM d", in the locale's words. A date outside
/// the years 1 to 9999 of the zone's clock reads as the nearest one inside them. These are
/// Gregorian years, also where the locale writes dates in another calendar.
std::string formatDate(Date date, std::string_view pattern, const Locale& locale,
                       const TimeZone& timeZone);

/// The locale's own short forms: "Dec 28, 2026" and "9:16 PM" in English.
enum class DateStyle { none, abbreviated };
enum class TimeStyle { none, shortened };

/// Writes a date in the locale's style, clamped as above. With both styles none, the text is empty.
std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const Locale& locale,
                       const TimeZone& timeZone);

/// The Gregorian calendar of one time zone. Days follow the zone's clock, so a day across a change
/// of clocks is 23 or 25 hours long. Dates are clamped as above.
struct Calendar {
    TimeZone timeZone;

    /// The first moment of the date's day; where midnight is skipped, the first that exists.
    Date startOfDay(Date date) const;
    /// The same time of day, `days` calendar days later (earlier when negative).
    Date addingDays(Date date, int days) const;
};

} // namespace velmor
