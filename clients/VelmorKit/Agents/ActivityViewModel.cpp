#include "VelmorKit/Agents/ActivityViewModel.h"

#include "VelmorKit/Common/ChangeNotifying.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {
namespace {

Date dateOf(const JournalEntry& entry) {
    return dateFromUnixMs(entry.atUnixMs);
}

const JournalEntry& journalEntry(const JournalEntry& entry) {
    return entry;
}

const JournalEntry& journalEntry(const ActivityTimelineEntry& entry) {
    return entry.entry;
}

/// Titles days "Today" and "Yesterday" by calendar days, so that a day of 23 or 25 hours counts as
/// one, and any other by its date.
class DayTitles {
public:
    DayTitles(Date now, const Calendar& calendar)
        : calendar_(calendar), today_(calendar.startOfDay(now)),
          yesterday_(calendar.startOfDay(calendar.addingDays(today_, -1))) {}

    std::string operator()(Date day) const {
        if (day == today_)
            return "Today";
        if (day == yesterday_)
            return "Yesterday";
        return formatDate(day, DateStyle::abbreviated, TimeStyle::none, Locale{},
                          calendar_.timeZone);
    }

private:
    const Calendar& calendar_;
    Date today_;
    Date yesterday_;
};

/// The calendar is asked only where an entry leaves the current day: the day's first moment and
/// the next day's are kept, and an entry between them belongs to it.
template <class Group, class Entry>
std::vector<Group> cutIntoDays(const std::vector<Entry>& entries, Date now,
                               const Calendar& calendar) {
    const DayTitles title(now, calendar);
    std::vector<Group> groups;
    std::optional<Date> currentDay;
    Date nextDay{};
    for (const Entry& entry : entries) {
        const Date date = dateOf(journalEntry(entry));
        if (!currentDay || date < *currentDay || date >= nextDay) {
            const Date day = calendar.startOfDay(date);
            // A date beyond the calendar's last day or before its first has the day at that end,
            // which holds no later or earlier one: it is asked for again, and stays in the group.
            if (day != currentDay) {
                currentDay = day;
                nextDay = calendar.startOfDay(calendar.addingDays(day, 1));
                groups.push_back({title(day), {}});
            }
        }
        groups.back().entries.push_back(entry);
    }
    return groups;
}

} // namespace

std::string ActivityDayGroup::id() const {
    return title + "#" + std::to_string(entries.empty() ? 0 : entries.front().seq);
}

std::string ActivityTimelineDayGroup::id() const {
    if (entries.empty())
        return title + "##0";
    const ActivityTimelineEntry& first = entries.front();
    return title + "#" + Base64::encode(first.hostDeviceId) + "#" + std::to_string(first.entry.seq);
}

ActivityViewModel::ActivityViewModel(FrameSender send) : send_(requireSender(std::move(send))) {}

void ActivityViewModel::loadNextPage(std::uint32_t count) {
    if (isLoading_.value() || !hasMore_.value())
        return;
    const auto watch = lifetime_.watch();
    const std::uint64_t request = ++requests_;
    const auto sequence = send_(JournalRequest{.beforeSeq = cursor_, .count = count});
    // A request made while this one was written, as the link's observers may, is the latest.
    if (!watch || !sequence || request != requests_)
        return;
    const UpdateGroup group;
    pendingSeq_ = *sequence;
    isLoading_ = true;
}

void ActivityViewModel::receive(const WireFrame& frame) {
    if (const auto* page = std::get_if<JournalPage>(&frame.body)) {
        if (!pendingSeq_ || *pendingSeq_ != page->inReplyTo)
            return;
        const UpdateGroup group;
        settle();
        take(*page);
    } else if (const auto* error = std::get_if<ErrorFrame>(&frame.body)) {
        // The host refused the page; the user may ask again.
        if (pendingSeq_ && *pendingSeq_ == error->inReplyTo)
            settle();
    }
}

void ActivityViewModel::take(const JournalPage& page) {
    std::optional<std::uint64_t> oldest;
    std::vector<const JournalEntry*> fresh;
    for (const JournalEntry& entry : page.entries) {
        oldest = std::min(oldest.value_or(entry.seq), entry.seq);
        if (shownSeqs_.insert(entry.seq).second)
            fresh.push_back(&entry);
    }
    // The page is added to the entries held, not to a copy of them, so that it costs the page.
    if (!fresh.empty()) {
        changeNotifying(entries_, [&](std::vector<JournalEntry>& entries) {
            for (const JournalEntry* entry : fresh)
                entries.push_back(*entry);
        });
    }
    // The next page starts before the oldest entry of this one, whatever order the host sent it
    // in. A page that leads no further back than the last would be asked for again and again.
    const bool leadsBack = oldest && *oldest > 0 && (cursor_ == 0 || *oldest < cursor_);
    if (leadsBack)
        cursor_ = *oldest;
    hasMore_ = page.hasMore && leadsBack;
}

void ActivityViewModel::settle() {
    pendingSeq_.reset();
    isLoading_ = false;
}

void ActivityViewModel::clear(std::uint64_t seq) {
    // Observers hear of a clear even when nothing went, as of any list changed in place.
    changeNotifying(entries_, [seq](std::vector<JournalEntry>& entries) {
        std::erase_if(entries, [seq](const JournalEntry& entry) { return entry.seq == seq; });
    });
}

std::vector<ActivityTimelineEntry>
ActivityViewModel::mergedEntries(const std::map<Bytes, std::vector<JournalEntry>>& hosts) {
    std::map<ActivityEntryID, ActivityTimelineEntry> filed;
    for (const auto& [host, entries] : hosts) {
        for (const JournalEntry& entry : entries)
            filed.insert_or_assign(ActivityEntryID{host, entry.seq},
                                   ActivityTimelineEntry{host, entry});
    }
    std::vector<ActivityTimelineEntry> merged;
    merged.reserve(filed.size());
    for (auto& [id, entry] : filed)
        merged.push_back(std::move(entry));
    std::ranges::stable_sort(merged, [](const auto& a, const auto& b) {
        if (a.entry.atUnixMs != b.entry.atUnixMs)
            return a.entry.atUnixMs > b.entry.atUnixMs;
        if (a.hostDeviceId == b.hostDeviceId)
            return a.entry.seq > b.entry.seq;
        // Bytes compare as unsigned, and a prefix comes first.
        return a.hostDeviceId < b.hostDeviceId;
    });
    return merged;
}

std::vector<ActivityTimelineDayGroup>
ActivityViewModel::dayGroups(const std::vector<ActivityTimelineEntry>& entries, Date now,
                             const Calendar& calendar) {
    return cutIntoDays<ActivityTimelineDayGroup>(entries, now, calendar);
}

std::vector<ActivityDayGroup> ActivityViewModel::dayGroups(const std::vector<JournalEntry>& entries,
                                                           Date now, const Calendar& calendar) {
    return cutIntoDays<ActivityDayGroup>(entries, now, calendar);
}

} // namespace velmor
