#include "VelmorKit/Agents/ActivityDetailViewModel.h"

#include "VelmorKit/Agents/ActivityViewModel.h"
#include "VelmorPlatform/Text.h"

namespace velmor {
namespace {

constexpr std::string_view separator = " \u00B7 ";

std::string timestamp(const JournalEntry& entry, const Calendar& calendar) {
    return formatDate(dateFromUnixMs(entry.atUnixMs), DateStyle::abbreviated, TimeStyle::shortened,
                      Locale{}, calendar.timeZone);
}

} // namespace

ActivityDetailViewModel::ActivityDetailViewModel(JournalEntry journalEntry, std::string hostname,
                                                 const Calendar& calendar)
    : entry(std::move(journalEntry)), verifiedHostname(std::move(hostname)),
      outcome(outcomeFor(entry.outcome)) {
    const std::string verb = ActivityViewModel::verb(entry);
    const std::string at = timestamp(entry, calendar);
    headerTitle = verb;
    const std::string target = Text::isolated(entry.target);
    headerSubtitle = target + std::string(separator) + at;
    cardTitle = verb + " on " + Text::isolated(verifiedHostname);
    cardSubtitle = target + std::string(separator) + Text::isolated(entry.outcome);
    journalFields = {{"op", entry.op},
                     {"target", entry.target},
                     {"device", entry.deviceId},
                     {"outcome", entry.outcome},
                     {"at", at}};
}

ActivityDetailOutcome ActivityDetailViewModel::outcomeFor(std::string_view outcome) {
    if (outcome == "ok")
        return ActivityDetailOutcome::succeeded;
    return outcome == "failed" ? ActivityDetailOutcome::failed : ActivityDetailOutcome::unknown;
}

} // namespace velmor
