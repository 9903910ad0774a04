#include "VelmorKit/Agents/ActivityViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

namespace velmor::testing {
namespace {

using Model = ActivityViewModel;

const Calendar newYork{TimeZone{"America/New_York"}};

JournalEntry at(std::uint64_t seq, std::uint64_t unixSeconds) {
    return {.seq = seq, .atUnixMs = unixSeconds * 1000, .op = "pair", .outcome = "ok"};
}

/// A journal model whose requests are kept, and answered by the test.
struct Pages {
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> nextSequence = 30;
    Model model{[this](FrameBody body) {
        sent.push_back(std::move(body));
        return nextSequence;
    }};

    std::uint64_t lastBeforeSeq() const { return std::get<JournalRequest>(sent.back()).beforeSeq; }
    void page(std::uint64_t inReplyTo, std::vector<JournalEntry> entries, bool hasMore = true) {
        model.receive({.body = JournalPage{inReplyTo, std::move(entries), hasMore}});
    }
};

struct Journal : ::testing::Test, Pages {};

TEST_F(Journal, PagesBackFromTheLastEntryReceived) {
    model.loadNextPage(50);
    model.loadNextPage(50);
    ASSERT_EQ(sent.size(), 1u) << "one page at a time";
    EXPECT_EQ(sent[0], FrameBody(JournalRequest{.beforeSeq = 0, .count = 50}));
    EXPECT_TRUE(model.isLoading());

    page(29, {at(1, 1)});
    model.receive({.body = Ack{.inReplyTo = 30}});
    EXPECT_TRUE(model.isLoading()) << "only the page or an error answering the request counts";

    page(30, {at(125, 1), at(120, 1)});
    EXPECT_FALSE(model.isLoading());
    nextSequence = 31;
    model.loadNextPage(50);
    EXPECT_EQ(lastBeforeSeq(), 120u);

    page(31, {}); // an empty page leads no further back
    EXPECT_FALSE(model.hasMore());
    model.loadNextPage(50);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Journal, KeepsItsCursorWhenTheLastEntryIsCleared) {
    model.loadNextPage(2);
    page(30, {at(9, 1), at(8, 1), at(8, 1)});
    EXPECT_EQ(model.entries(), (std::vector{at(9, 1), at(8, 1)}));
    model.clear(8);
    EXPECT_EQ(model.entries(), std::vector{at(9, 1)});
    model.loadNextPage(2);
    EXPECT_EQ(lastBeforeSeq(), 8u);
    page(30, {at(8, 1), at(7, 1)});
    EXPECT_EQ(model.entries(), (std::vector{at(9, 1), at(7, 1)}))
        << "cleared entries never come back";
}

TEST(JournalPaging, ShowsEachEntryOnceAndStopsWhereThePagesLeadNoFurther) {
    enum class Host { newestFirst, oldestFirst, ignoresTheCursor };
    struct Case {
        const char* name;
        Host host;
        /// The host's journal holds the entries `oldest` to `newest`.
        std::uint64_t oldest, newest;
        /// The host says there is more, whatever is left.
        bool alwaysMore;
        std::vector<std::uint64_t> shown;
        std::size_t requests;
    };
    const Case cases[] = {
        {"an honest host", Host::newestFirst, 1, 7, false, {7, 6, 5, 4, 3, 2, 1}, 3},
        {"an honest host, always more", Host::newestFirst, 1, 7, true, {7, 6, 5, 4, 3, 2, 1}, 4},
        {"pages that end in seq 0", Host::newestFirst, 0, 2, true, {2, 1, 0}, 1},
        {"pages oldest first", Host::oldestFirst, 1, 7, false, {5, 6, 7, 2, 3, 4, 1}, 3},
        {"the same page each time", Host::ignoresTheCursor, 8, 9, true, {9, 8}, 2},
    };
    constexpr std::uint32_t pageSize = 3;
    constexpr int patience = 20;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Pages journal;
        for (int round = 0; round < patience; ++round) {
            const std::size_t asked = journal.sent.size();
            journal.model.loadNextPage(pageSize);
            if (journal.sent.size() == asked)
                break;
            const std::uint64_t before =
                each.host == Host::ignoresTheCursor ? 0 : journal.lastBeforeSeq();
            std::vector<JournalEntry> older;
            for (std::uint64_t seq = each.newest + 1; seq-- > each.oldest;) {
                if (before == 0 || seq < before)
                    older.push_back(at(seq, 1));
            }
            const bool more = each.alwaysMore || older.size() > pageSize;
            older.resize(std::min<std::size_t>(older.size(), pageSize));
            if (each.host == Host::oldestFirst)
                std::ranges::reverse(older);
            journal.page(*journal.nextSequence, std::move(older), more);
        }
        std::vector<std::uint64_t> shown;
        for (const JournalEntry& entry : journal.model.entries())
            shown.push_back(entry.seq);
        EXPECT_EQ(shown, each.shown);
        EXPECT_EQ(journal.sent.size(), each.requests);
        EXPECT_FALSE(journal.model.hasMore());
    }
}

TEST_F(Journal, AnErrorAnsweringTheRequestReleasesIt) {
    model.loadNextPage(10);
    model.receive({.body = ErrorFrame{.inReplyTo = 29}});
    EXPECT_TRUE(model.isLoading());
    model.receive({.body = ErrorFrame{.inReplyTo = 30}});
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.hasMore());
    page(30, {at(1, 1)});
    EXPECT_TRUE(model.entries().empty()) << "a settled request takes no late page";

    model.loadNextPage(10);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Journal, AnUnwrittenRequestMayBeRepeated) {
    nextSequence.reset();
    model.loadNextPage(10);
    EXPECT_FALSE(model.isLoading());
    nextSequence = std::numeric_limits<std::uint64_t>::max();
    model.loadNextPage(std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(sent.size(), 2u);
    page(std::numeric_limits<std::uint64_t>::max(), {}, false);
    EXPECT_FALSE(model.hasMore());
    model.loadNextPage(10);
    EXPECT_EQ(sent.size(), 2u) << "the journal has ended";
}

TEST_F(Journal, NotifiesEveryClearAndEveryPageThatAddsEntries) {
    std::vector<std::size_t> heard;
    const QPropertyNotifier handler(model.entriesProperty(),
                                    [&] { heard.push_back(model.entries().size()); });
    model.clear(5);
    EXPECT_EQ(heard, std::vector<std::size_t>{0});
    model.loadNextPage(1);
    page(30, {at(5, 1), at(4, 1)});
    model.loadNextPage(1);
    page(30, {at(4, 1)});
    EXPECT_EQ(heard, (std::vector<std::size_t>{0, 2})) << "a page of repeats adds nothing";
    model.clear(5);
    EXPECT_EQ(heard, (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_EQ(model.entries(), std::vector{at(4, 1)});
}

TEST(ActivityMerge, KeepsOneOfEachEntryNewestFirst) {
    const Bytes a{0x01}, b{0x01, 0x00}, c{0xff};
    const std::map<Bytes, std::vector<JournalEntry>> hosts{
        {c, {at(1, 50)}},
        {b, {at(7, 50), at(3, 90)}},
        {a, {at(2, 50), at(5, 50), at(2, 70)}},
    };
    std::vector<ActivityEntryID> order;
    for (const ActivityTimelineEntry& entry : Model::mergedEntries(hosts))
        order.push_back(entry.id());
    // The later copy of a's entry 2 wins; equal times go by host bytes (prefix first, 0xff last)
    // and within a host by the higher number.
    EXPECT_EQ(order, (std::vector<ActivityEntryID>{{b, 3}, {a, 2}, {a, 5}, {b, 7}, {c, 1}}));
    EXPECT_TRUE(Model::mergedEntries({}).empty());
}

TEST(ActivityDays, TitlesCalendarDays) {
    // The night after the clocks went forward: midnight to midnight is 23 hours.
    const Date now = dateFromUnixSeconds(1'773'030'600); // 9 March 2026, 00:30 in New York
    const std::vector<JournalEntry> entries{
        at(9, 1'773'030'600), // today
        at(8, 1'772'947'800), // 00:30 yesterday, 23 hours earlier
        at(7, 1'772'945'940), // 23:59 the day before
        at(6, 1'773'030'000), // today again, out of order
        at(5, 0),
        at(4, std::numeric_limits<std::uint64_t>::max() / 1000),
    };
    const auto groups = Model::dayGroups(entries, now, newYork);
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups[0].title, "Today");
    EXPECT_EQ(groups[0].id(), "Today#9");
    EXPECT_EQ(groups[1].title, "Yesterday");
    EXPECT_NE(groups[2].title.find("7"), std::string::npos) << groups[2].title;
    EXPECT_NE(groups[2].title.find("2026"), std::string::npos) << groups[2].title;
    EXPECT_EQ(groups[3].title, "Today");
    EXPECT_NE(groups[4].title.find("1969"), std::string::npos) << groups[4].title;
    EXPECT_NE(groups[5].title.find("9999"), std::string::npos) << groups[5].title;
    EXPECT_TRUE(Model::dayGroups(std::vector<JournalEntry>{}, now, newYork).empty());
}

TEST(ActivityDays, StartsADayWhoseMidnightIsSkipped) {
    // In Havana the clocks went from 00:00 straight to 01:00 on 8 March 2026.
    const Calendar havana{TimeZone{"America/Havana"}};
    const Date oneThirty = dateFromUnixSeconds(1'772'947'800);
    EXPECT_EQ(havana.startOfDay(oneThirty), dateFromUnixSeconds(1'772'946'000));
    const Date nextMorning = dateFromUnixSeconds(1'773'057'600);
    const auto groups = Model::dayGroups(std::vector{at(1, 1'772'947'800)}, nextMorning, havana);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].title, "Yesterday");
}

/// The days of the entries as the calendar gives each one, with the titles of a cut of one entry.
std::vector<ActivityDayGroup> dayByDay(const std::vector<JournalEntry>& entries, Date now,
                                       const Calendar& calendar) {
    std::vector<ActivityDayGroup> groups;
    std::optional<Date> current;
    for (const JournalEntry& entry : entries) {
        const Date day = calendar.startOfDay(dateFromUnixMs(entry.atUnixMs));
        if (day != current)
            groups.push_back({Model::dayGroups({entry}, now, calendar).at(0).title, {}});
        current = day;
        groups.back().entries.push_back(entry);
    }
    return groups;
}

TEST(ActivityDays, CutsAsTheCalendarDaysOfEachEntryAcrossChangesOfClocks) {
    struct Case {
        const char* zone;
        /// A change of the zone's clocks, in seconds since 1970.
        std::uint64_t change;
    };
    const Case cases[] = {
        {"America/New_York", 1'772'953'200},    // forward, 8 March 2026
        {"America/New_York", 1'793'512'800},    // back, 1 November 2026
        {"America/Havana", 1'772'946'000},      // midnight skipped, 8 March 2026
        {"America/Havana", 1'793'509'200},      // midnight twice, 1 November 2026
        {"Australia/Lord_Howe", 1'775'314'800}, // half an hour back, 5 April 2026
        {"Pacific/Apia", 1'325'239'200},        // 30 December 2011 skipped
        {"Asia/Kolkata", 1'790'000'000},        // no change
    };
    // Entries every quarter of an hour over four days around the change, newest first and oldest
    // first: every midnight, and the moment of every change, has one.
    constexpr std::uint64_t step = 15 * 60, span = 2 * 86'400;
    for (const Case& c : cases) {
        const Calendar calendar{TimeZone{c.zone}};
        std::vector<JournalEntry> entries;
        for (std::uint64_t t = c.change + span, seq = 1; t > c.change - span; t -= step, ++seq)
            entries.push_back(at(seq, t));
        const Date now = dateFromUnixSeconds(c.change + span / 2);
        for (const bool newestFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.zone) + (newestFirst ? ", newest first" : ", oldest first"));
            if (!newestFirst)
                std::ranges::reverse(entries);
            const auto groups = Model::dayGroups(entries, now, calendar);
            EXPECT_EQ(groups, dayByDay(entries, now, calendar));
            EXPECT_GE(groups.size(), 4u);
        }
    }
}

TEST(ActivityDays, KeepsDatesPastEitherEndOfTheCalendarInTheDayAtThatEnd) {
    const Date now = dateFromUnixSeconds(1'773'030'600);
    const std::uint64_t last = std::numeric_limits<std::uint64_t>::max() / 1000;
    const std::vector<JournalEntry> entries{at(4, last), at(3, last - 1), at(2, last / 2),
                                            at(1, 253'402'300'000)};
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/New_York"}) {
        SCOPED_TRACE(zone);
        const Calendar calendar{TimeZone{zone}};
        const auto groups = Model::dayGroups(entries, now, calendar);
        EXPECT_EQ(groups, dayByDay(entries, now, calendar));
        EXPECT_EQ(groups.size(), 1u) << "all of them are on the last day of 9999";
    }
}

TEST(ActivityDays, GroupsTheMergedTimeline) {
    const Date now = dateFromUnixSeconds(1'773'030'600);
    const Bytes host{0xfb, 0xff};
    const auto timeline =
        Model::mergedEntries({{host, {at(3, 1'773'030'600), at(2, 1'773'030'500)}}});
    const auto groups = Model::dayGroups(timeline, now, newYork);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].entries, timeline);
    EXPECT_EQ(groups[0].id(), "Today#+/8=#3");
    EXPECT_EQ((ActivityTimelineDayGroup{"Today", {}}).id(), "Today##0");
    EXPECT_EQ((ActivityDayGroup{"Today", {}}).id(), "Today#0");
}

} // namespace
} // namespace velmor::testing
