#pragma once

#include "VelmorKit/Common/FrameSender.h"
#include "VelmorKit/Common/PairedHost.h"
#include "VelmorPlatform/DateText.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmor {

/// One journal entry among those of every host.
struct ActivityEntryID {
    Bytes hostDeviceId;
    std::uint64_t seq = 0;
    bool operator==(const ActivityEntryID&) const = default;
    auto operator<=>(const ActivityEntryID&) const = default;
};

struct ActivityTimelineEntry {
    /// The host whose journal holds the entry, as the caller keys its hosts.
    Bytes hostDeviceId;
    JournalEntry entry;

    ActivityEntryID id() const { return {hostDeviceId, entry.seq}; }
    bool operator==(const ActivityTimelineEntry&) const = default;
};

/// One calendar day of one host's entries.
struct ActivityDayGroup {
    std::string title;
    std::vector<JournalEntry> entries;

    /// The title, "#" and the first entry's sequence number.
    std::string id() const;
    bool operator==(const ActivityDayGroup&) const = default;
};

/// One calendar day of the merged timeline.
struct ActivityTimelineDayGroup {
    std::string title;
    std::vector<ActivityTimelineEntry> entries;

    /// The title, "#", the first entry's host in padded base64, "#" and its sequence number.
    std::string id() const;
    bool operator==(const ActivityTimelineDayGroup&) const = default;
};

/// How a row of the timeline reads.
struct ActivityRowPresentation {
    std::string glyph;
    std::string title;
    /// Actor, time and status.
    std::string meta;
    bool operator==(const ActivityRowPresentation&) const = default;
};

/// An entry's facts as the host wrote them.
struct ActivityEntryDetail {
    std::string item;
    std::string device;
    std::string outcome;
    std::string state;
    bool operator==(const ActivityEntryDetail&) const = default;
};

/// The journal of one host, read page by page from the newest entry back. One page is asked for
/// at a time, and only the reply to that request is taken. Main thread only.
class ActivityViewModel {
public:
    /// The device ids by which a host names its own actions.
    static constexpr std::string_view hostActorTokens[] = {"local-menu", "cli"};

    explicit ActivityViewModel(FrameSender send);

    /// Asks for `count` entries older than any received. Does nothing while a page is awaited or
    /// once the journal has ended; a request that isn't written changes nothing.
    void loadNextPage(std::uint32_t count);
    /// Every frame from the host, unfiltered. A page or an error answering the request settles it.
    /// A page adds only the numbers not yet received, and ends the journal unless it leads further
    /// back than the one before.
    void receive(const WireFrame& frame);
    /// Removes every entry with that number from this phone's list; the host keeps it.
    void clear(std::uint64_t seq);

    const std::vector<JournalEntry>& entries() const { return entries_.value(); }
    bool hasMore() const { return hasMore_.value(); }
    bool isLoading() const { return isLoading_.value(); }
    const QProperty<std::vector<JournalEntry>>& entriesProperty() const { return entries_; }
    const QProperty<bool>& hasMoreProperty() const { return hasMore_; }
    const QProperty<bool>& isLoadingProperty() const { return isLoading_; }

    /// The entries of every host, newest first, one for each host and number (the later wins).
    /// Ties go to the higher number within a host, and otherwise to the host whose id comes
    /// first byte by byte.
    static std::vector<ActivityTimelineEntry>
    mergedEntries(const std::map<Bytes, std::vector<JournalEntry>>& hosts);

    /// Cuts the entries, in their order, into runs of one calendar day, titled "Today",
    /// "Yesterday" or the date.
    static std::vector<ActivityTimelineDayGroup>
    dayGroups(const std::vector<ActivityTimelineEntry>& entries, Date now,
              const Calendar& calendar);
    static std::vector<ActivityDayGroup> dayGroups(const std::vector<JournalEntry>& entries,
                                                   Date now, const Calendar& calendar);

    // The words of a row, by the journal's vocabulary; unknown values still read. The host's words
    // that they take up are isolated (`Text::isolated`), so that they can't turn the phone's round.
    static std::string verb(const JournalEntry& entry);
    static std::string glyph(const JournalEntry& entry);
    /// The time of day, in the user's locale.
    static std::string time(const JournalEntry& entry, const Calendar& calendar);
    /// `ownDeviceId` is this phone's id in lower-case hex, empty when unknown.
    static ActivityRowPresentation row(const JournalEntry& entry, std::string_view ownDeviceId,
                                       const Calendar& calendar);
    /// The id of the first stored host, in lower-case hex; empty without one.
    static std::string ownDeviceId(const std::vector<PairedHost>& pairedHosts);
    static ActivityEntryDetail detail(const JournalEntry& entry);

private:
    static std::string title(const JournalEntry& entry);
    static std::string status(const JournalEntry& entry);
    static std::string actor(const JournalEntry& entry, std::string_view ownDeviceId);

    void take(const JournalPage& page);
    void settle();

    FrameSender send_;
    QProperty<std::vector<JournalEntry>> entries_;
    QProperty<bool> hasMore_{true};
    QProperty<bool> isLoading_{false};
    std::optional<std::uint64_t> pendingSeq_;
    /// The oldest entry received, which the next page starts before; 0 before the first page.
    std::uint64_t cursor_ = 0;
    /// Every number received, each shown once. Clearing entries leaves both, so that a cleared
    /// entry never comes back.
    std::set<std::uint64_t> shownSeqs_;
    /// Counts the requests made, so that one made while another is written supersedes it.
    std::uint64_t requests_ = 0;
    Lifetime lifetime_;
};

} // namespace velmor
