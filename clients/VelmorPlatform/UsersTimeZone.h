#pragma once

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace velmor {

/// A new copy of the user's time zone as it is set at the moment of the call: the zone that the TZ
/// variable names, else the one that the system's zone file links to. ICU works the system's zone
/// out once and keeps it; this finds it again whenever the variable or the file has changed, so
/// that a date shown after the user moves is in the new zone, without a restart. Each call costs a
/// look-up of the variable and a stat of the file. Null when ICU has no memory left. Any thread
/// may call it.
icu::TimeZone* createUsersTimeZone();

} // namespace velmor
