#include "VelmorPlatform/DateText.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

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

/// The TZ variable as a user sets it, for as long as it lives; then it is as it was.
class ZoneVariable {
public:
    ZoneVariable() {
        if (const char* value = std::getenv("TZ"))
            former_ = value;
    }
    ~ZoneVariable() {
        if (former_)
            ::setenv("TZ", former_->c_str(), /*replace=*/1);
        else
            ::unsetenv("TZ");
    }

    ZoneVariable(const ZoneVariable&) = delete;
    ZoneVariable& operator=(const ZoneVariable&) = delete;

    void set(const char* value) { ::setenv("TZ", value, /*replace=*/1); }

private:
    std::optional<std::string> former_;
};

const TimeZone usersZone{};
constexpr std::string_view resetPattern = "EEE h:mm a";
// Tuesday, 29 December 2026, 16:57 in UTC.
constexpr Date reset = dateFromUnixSeconds(1'798'563'420);

TEST(DateText, WritesTheUsersDatesInTheZoneTheyAreInNow) {
    ZoneVariable variable;
    struct Case {
        const char* variable;
        const char* text;
        const char* startOfDay;
    };
    const Case cases[] = {
        {"Europe/Berlin", "Tue 5:57 PM", "Dec 29, 2026 00:00:00"},
        {"Asia/Tokyo", "Wed 1:57 AM", "Dec 30, 2026 00:00:00"},
        {"America/New_York", "Tue 11:57 AM", "Dec 29, 2026 00:00:00"},
        // A quarter of an hour off the hour, in its summer.
        {"Pacific/Chatham", "Wed 6:42 AM", "Dec 30, 2026 00:00:00"},
        {"UTC", "Tue 4:57 PM", "Dec 29, 2026 00:00:00"},
        // A zone file named as the C library reads it, and an empty variable, which it reads as
        // UTC.
        {":/usr/share/zoneinfo/Asia/Tokyo", "Wed 1:57 AM", "Dec 30, 2026 00:00:00"},
        {"", "Tue 4:57 PM", "Dec 29, 2026 00:00:00"},
        {"Europe/Berlin", "Tue 5:57 PM", "Dec 29, 2026 00:00:00"},
    };
    for (const auto& [zone, text, startOfDay] : cases) {
        SCOPED_TRACE(zone);
        variable.set(zone);
        EXPECT_EQ(formatDate(reset, resetPattern, english, usersZone), text);
        EXPECT_EQ(formatDate(Calendar{usersZone}.startOfDay(reset), fullDate, english, usersZone),
                  startOfDay);
    }
}

// The system's settings move to another zone by replacing the link that names it.
TEST(DateText, FollowsTheZoneFileWhenItIsReplaced) {
    const TemporaryFolder folder;
    const std::string localTime = folder.path("localtime");
    const auto link = [&](const char* zone) {
        const std::string next = folder.path("localtime.next");
        std::filesystem::create_symlink(std::string("/usr/share/zoneinfo/") + zone, next);
        std::filesystem::rename(next, localTime);
    };
    ZoneVariable variable;
    link("Europe/Berlin");
    variable.set((":" + localTime).c_str());
    EXPECT_EQ(formatDate(reset, resetPattern, english, usersZone), "Tue 5:57 PM");
    link("Asia/Tokyo");
    EXPECT_EQ(formatDate(reset, resetPattern, english, usersZone), "Wed 1:57 AM");
    link("America/New_York");
    EXPECT_EQ(formatDate(reset, resetPattern, english, usersZone), "Tue 11:57 AM");
}

// Berlin's clocks went forward at 01:00 UTC on 29 March 2026, from 02:00 to 03:00.
TEST(DateText, ReadsTheZonesClockOnBothSidesOfAChange) {
    ZoneVariable variable;
    variable.set("Europe/Berlin");
    const Date change = dateFromUnixSeconds(1'774'746'000);
    EXPECT_EQ(formatDate(change - Seconds(1), "EEE H:mm:ss", english, usersZone), "Sun 1:59:59");
    EXPECT_EQ(formatDate(change, "EEE H:mm:ss", english, usersZone), "Sun 3:00:00");
    EXPECT_EQ(Calendar{usersZone}.addingDays(change - std::chrono::hours(2), 1),
              change - std::chrono::hours(3) + std::chrono::days(1))
        << "the day across the change is 23 hours long";
}

// Havana's clocks went back at 05:00 UTC on 1 November 2026, from 01:00 to 00:00, so that the day
// has two midnights and 25 hours.
TEST(DateText, StartsADayAtItsFirstMidnight) {
    const Calendar havana{TimeZone{"America/Havana"}};
    const Date firstMidnight = dateFromUnixSeconds(1'793'505'600);
    const Date secondMidnight = firstMidnight + std::chrono::hours(1);
    const Date nextDay = firstMidnight + std::chrono::hours(25);
    EXPECT_EQ(havana.startOfDay(firstMidnight + std::chrono::minutes(30)), firstMidnight);
    EXPECT_EQ(havana.startOfDay(secondMidnight + std::chrono::minutes(30)), firstMidnight);
    EXPECT_EQ(havana.startOfDay(havana.addingDays(firstMidnight, 1)), nextDay);
    const Date dayBefore = havana.startOfDay(firstMidnight - std::chrono::minutes(30));
    EXPECT_EQ(dayBefore, firstMidnight - std::chrono::hours(24));
    EXPECT_EQ(havana.startOfDay(havana.addingDays(dayBefore, 1)), firstMidnight);
}

} // namespace
} // namespace velmor::testing
