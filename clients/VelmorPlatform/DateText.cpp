#include "VelmorPlatform/DateText.h"

#include "VelmorPlatform/UsersTimeZone.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace velmor {
namespace {

/// The first and the last second of the years 1 to 9999 in UTC, by the Gregorian reckoning.
constexpr Date earliestDate = dateFromUnixSeconds(-62'135'596'800);
constexpr Date latestDate = dateFromUnixSeconds(253'402'300'799);
/// Further than any zone's offset, and than the two days by which the Julian calendar of early
/// dates shifts the start of year 1, so that a date this far inside needs no clamping.
constexpr Seconds clampMargin = std::chrono::days(3);

icu::Locale icuLocale(const Locale& locale) {
    return locale.identifier.empty() ? icu::Locale() : icu::Locale(locale.identifier.c_str());
}

icu::TimeZone* createZone(const TimeZone& timeZone) {
    if (timeZone.identifier.empty())
        return createUsersTimeZone();
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone.identifier));
}

/// A Gregorian calendar on the clock of `calendar`: a copy of it when it is Gregorian itself, so
/// that it also keeps its change from the Julian reckoning.
std::unique_ptr<icu::Calendar> gregorianOn(const icu::Calendar& calendar) {
    if (std::string_view(calendar.getType()) == "gregorian")
        return std::unique_ptr<icu::Calendar>(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    auto gregorian =
        std::make_unique<icu::GregorianCalendar>(calendar.getTimeZone().clone(), status);
    return U_FAILURE(status) ? nullptr : std::move(gregorian);
}

/// The date in ICU's milliseconds, or the nearest one inside the years 1 to 9999 as the calendar's
/// clock reads them, so that no zone pushes a date past the ends. The years are Gregorian ones
/// (Julian before 1582, as ICU reckons), whatever calendar the text is written in: the months of
/// another calendar don't end where December 31 of a Gregorian year does.
UDate clampedMs(Date date, const icu::Calendar& calendar) {
    const UDate ms = date.time_since_epoch().count() * 1000;
    const bool early = date < earliestDate + clampMargin;
    if (!early && date < latestDate - clampMargin)
        return ms;
    const auto fallback = [&] {
        return std::clamp(date, earliestDate, latestDate).time_since_epoch().count() * 1000;
    };
    const std::unique_ptr<icu::Calendar> end = gregorianOn(calendar);
    if (!end)
        return fallback();
    end->clear();
    end->set(UCAL_ERA, icu::GregorianCalendar::AD);
    if (early) {
        end->set(1, UCAL_JANUARY, 1, 0, 0, 0);
    } else {
        end->set(9999, UCAL_DECEMBER, 31, 23, 59, 59);
        end->set(UCAL_MILLISECOND, 999);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UDate endMs = end->getTime(status);
    if (U_FAILURE(status))
        return fallback();
    return early ? std::max(ms, endMs) : std::min(ms, endMs);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    return text.toUTF8String(result);
}

/// Runs `step` on a calendar set to the date, and gives the date that it leaves.
template <class Step>
Date calendarStep(const TimeZone& timeZone, Date date, Step step) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(createZone(timeZone), status);
    if (U_FAILURE(status))
        return date;
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // Where the clocks go back over midnight, the day starts at the first midnight, not the
    // second, which would come after the day's first hour.
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar.setTime(clampedMs(date, calendar), status);
    step(calendar, status);
    const UDate result = calendar.getTime(status);
    return U_FAILURE(status) ? date : dateFromUnixSeconds(result / 1000);
}

} // namespace

std::string formatDate(Date date, std::string_view pattern, const Locale& locale,
                       const TimeZone& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icuLocale(locale), status);
    if (U_FAILURE(status))
        return {};
    format.adoptTimeZone(createZone(timeZone));
    icu::UnicodeString formatted;
    return utf8(format.format(clampedMs(date, *format.getCalendar()), formatted));
}

std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const Locale& locale,
                       const TimeZone& timeZone) {
    if (dateStyle == DateStyle::none && timeStyle == TimeStyle::none)
        return {};
    const auto dates =
        dateStyle == DateStyle::none ? icu::DateFormat::kNone : icu::DateFormat::kMedium;
    const auto times =
        timeStyle == TimeStyle::none ? icu::DateFormat::kNone : icu::DateFormat::kShort;
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(dates, times, icuLocale(locale)));
    if (!format)
        return {};
    format->adoptTimeZone(createZone(timeZone));
    icu::UnicodeString formatted;
    return utf8(format->format(clampedMs(date, *format->getCalendar()), formatted));
}

Date Calendar::startOfDay(Date date) const {
    return calendarStep(timeZone, date, [](icu::Calendar& calendar, UErrorCode&) {
        calendar.set(UCAL_HOUR_OF_DAY, 0);
        calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
    });
}

Date Calendar::addingDays(Date date, int days) const {
    return calendarStep(timeZone, date, [days](icu::Calendar& calendar, UErrorCode& status) {
        calendar.add(UCAL_DATE, days, status);
    });
}

} // namespace velmor
