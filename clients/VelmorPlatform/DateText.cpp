#include "VelmorPlatform/DateText.h"

#include <unicode/smpdtfmt.h>

#include <algorithm>

namespace velmor {
namespace {

constexpr Date earliestDate = dateFromUnixSeconds(-62'135'596'800);
constexpr Date latestDate = dateFromUnixSeconds(253'402'300'799);

} // namespace

std::string formatDate(Date date, std::string_view pattern, const Locale& locale,
                       const TimeZone& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(
        icu::UnicodeString::fromUTF8(pattern),
        locale.identifier.empty() ? icu::Locale() : icu::Locale(locale.identifier.c_str()), status);
    if (U_FAILURE(status))
        return {};
    if (!timeZone.identifier.empty()) {
        format.adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone.identifier)));
    }
    const Seconds sinceEpoch = std::clamp(date, earliestDate, latestDate).time_since_epoch();
    icu::UnicodeString formatted;
    std::string text;
    return format.format(sinceEpoch.count() * 1000, formatted).toUTF8String(text);
}

} // namespace velmor
