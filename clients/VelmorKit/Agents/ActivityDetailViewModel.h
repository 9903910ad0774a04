#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/DateText.h"

#include <string>
#include <vector>

namespace velmor {

/// How an entry ended, as far as the phone can tell.
enum class ActivityDetailOutcome { succeeded, failed, unknown };

struct ActivityDetailJournalField {
    std::string label;
    std::string value;
    bool operator==(const ActivityDetailJournalField&) const = default;
};

/// The detail card of one journal entry, its texts made once from the entry.
struct ActivityDetailViewModel {
    static constexpr std::string_view clearTitle = "Clear this entry";
    static constexpr std::string_view clearFooter = "Clearing removes the journal row only.";

    JournalEntry entry;
    std::string verifiedHostname;
    /// Where these put the host's texts among the phone's words, they are isolated
    /// (`Text::isolated`).
    std::string headerTitle;
    std::string headerSubtitle;
    std::string cardTitle;
    std::string cardSubtitle;
    ActivityDetailOutcome outcome = ActivityDetailOutcome::unknown;
    /// "op", "target", "device", "outcome" and "at", with the entry's raw values.
    std::vector<ActivityDetailJournalField> journalFields;

    /// The calendar serves the timestamp alone.
    ActivityDetailViewModel(JournalEntry entry, std::string verifiedHostname,
                            const Calendar& calendar);

    /// "ok" succeeded and "failed" failed; anything else is unknown.
    static ActivityDetailOutcome outcomeFor(std::string_view outcome);

    bool operator==(const ActivityDetailViewModel&) const = default;
};

} // namespace velmor
