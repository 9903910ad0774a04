#include "VelmorPlatform/DateText.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::testing {
namespace {

const Locale english{"en_US"};
constexpr double farAway = std::numeric_limits<double>::max();
constexpr std::string_view fullDate = "MMM d, y HH:mm:ss";

// Berlin's and Kolkata's clocks run ahead of UTC, New York's behind: the last second of 9999 on
// their clocks lies an hour or more away from the last one in UTC, and so does the first of year 1.
TEST(DateText, ReadsADateOutsideTheYearsOneTo9999AsTheNearestInsideOnTheZonesClock) {
    for (const char* zone : {"Europe/Berlin", "Asia/Kolkata", "America/New_York", "UTC"}) {
        SCOPED_TRACE(zone);
        const TimeZone timeZone{zone};
        EXPECT_EQ(formatDate(dateFromUnixSeconds(farAway), fullDate, english, timeZone),
                  "Dec 31, 9999 23:59:59");
        EXPECT_EQ(formatDate(dateFromUnixSeconds(-farAway), fullDate, english, timeZone),
                  "Jan 1, 1 00:00:00");
        EXPECT_EQ(formatDate(dateFromUnixSeconds(farAway), DateStyle::abbreviated,
                             TimeStyle::shortened, english, timeZone),
                  "Dec 31, 9999, 11:59\u202FPM");
        const Calendar calendar{timeZone};
        EXPECT_EQ(formatDate(calendar.startOfDay(dateFromUnixSeconds(farAway)), fullDate, english,
                             timeZone),
                  "Dec 31, 9999 00:00:00");
    }
}

// The years are Gregorian ones whatever calendar the text is written in: a Persian or an Islamic
// year ends months away from December 31, and no text may run into a year that the Gregorian
// end does not reach.
TEST(DateText, ClampsToGregorianYearsInTheTextsOfAnyCalendar) {
    struct Case {
        const char* locale;
        const char* latest;
        const char* earliest;
    };
    const Case cases[] = {
        {"en_US@calendar=persian", "9378", "-621"},
        {"en_US@calendar=islamic-umalqura", "9666", "-640"},
        {"en_US@calendar=buddhist", "10542", "544"},
    };
    for (const auto& [locale, latest, earliest] : cases) {
        for (const char* zone : {"Asia/Kolkata", "America/New_York"}) {
            SCOPED_TRACE(std::string(locale) + " in " + zone);
            const TimeZone timeZone{zone};
            EXPECT_EQ(formatDate(dateFromUnixSeconds(farAway), "y", Locale{locale}, timeZone),
                      latest);
            EXPECT_EQ(formatDate(dateFromUnixSeconds(-farAway), "y", Locale{locale}, timeZone),
                      earliest);
        }
    }
}

TEST(DateText, LeavesADateInsideTheRangeAsItIs) {
    const TimeZone berlin{"Europe/Berlin"}, newYork{"America/New_York"};
    // 31 December 9999, 23:30 in Berlin, which is 22:30 in UTC.
    const Date lateInBerlin = dateFromUnixSeconds(253'402'297'200 - 1800);
    EXPECT_EQ(formatDate(lateInBerlin, fullDate, english, berlin), "Dec 31, 9999 23:30:00");
    EXPECT_EQ(formatDate(lateInBerlin, fullDate, english, newYork), "Dec 31, 9999 17:30:00");
    // The last second of 9999 is inside to its end.
    EXPECT_EQ(formatDate(dateFromUnixSeconds(253'402'300'799.5), "HH:mm:ss.SSS", english,
                         TimeZone{"UTC"}),
              "23:59:59.500");
    // Dates before 1582 read in the Julian calendar, where 1 January of year 1 in the Gregorian
    // reckoning is the 3rd: inside the range, and left so.
    EXPECT_EQ(formatDate(dateFromUnixSeconds(-62'135'596'800), fullDate, english, TimeZone{"UTC"}),
              "Jan 3, 1 00:00:00");
}

} // namespace
} // namespace velmor::testing
