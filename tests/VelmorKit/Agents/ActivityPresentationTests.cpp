#include "VelmorKit/Agents/ActivityDetailViewModel.h"
#include "VelmorKit/Agents/ActivityViewModel.h"

#include "support/Bidi.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::testing {
namespace {

using Model = ActivityViewModel;

const Calendar newYork{TimeZone{"America/New_York"}};
const std::string dot = " \u00B7 ";

JournalEntry entry(std::string op, std::string outcome, std::string target = "pane-1") {
    return {.seq = 4,
            .atUnixMs = 1'772'947'800'000, // 00:30 in New York
            .deviceId = "cli",
            .op = std::move(op),
            .target = std::move(target),
            .outcome = std::move(outcome)};
}

/// The status ends the meta line.
std::string status(const ActivityRowPresentation& row) {
    return row.meta.substr(row.meta.rfind(dot) + dot.size());
}

TEST(ActivityPresentation, NamesEachOperation) {
    struct Case {
        JournalEntry entry;
        std::string verb, glyph, title, status;
    };
    const Case cases[] = {
        {entry("terminal_attach", "ok"), "Opened", "terminal", "Opened terminal", "ok"},
        {entry("terminal_end", "failed"), "Ended", "terminal", "Ended terminal", "ended"},
        {entry("start_agent", "ok", "claude"), "Started", "play.fill", "Started claude", "ok"},
        {entry("start_agent", "failed", "claude"), "Started", "play.fill", "Started", "failed"},
        {entry("close_pane", "applied"), "Closed", "xmark", "Closed pane", "applied"},
        {entry("rename_pane", "written"), "Renamed", "pencil", "Renamed pane", "written"},
        {entry("chat_send", "attached"), "Sent", "clock", "Sent pane", "attached"},
        {entry("pair", "pending"), "Paired", "link", "Paired", "pending"},
        {entry("revoke", "outcome_unknown"), "Forgot", "person.crop.circle.badge.xmark", "Forgot",
         "unknown"},
        {entry("upload", "ok", "/tmp/inbox/shot.png"), "Attached", "paperclip", "Attached shot.png",
         "ok"},
        {entry("upload", "ok", "/tmp/inbox/dir//"), "Attached", "paperclip", "Attached dir", "ok"},
        {entry("upload", "ok", "//"), "Attached", "paperclip", "Attached", "ok"},
        {entry("upload", "failed", "/tmp/inbox/shot.png"), "Attached", "paperclip", "Attached",
         "failed"},
        {entry("upload", "ok", "shot.png"), "Attached", "paperclip", "Attached", "ok"},
        {entry("decision", "allow_once"), "Allowed once", "clock", "Allowed once", "allowed once"},
        {entry("decision", "deny"), "Denied", "clock", "Denied", "denied"},
        {entry("decision", "refused:expired"), "Decision", "clock", "Decision", "refused"},
        {entry("tamlo_update", "refused"), "Updated", "clock", "Updated Tamlo", "refused"},
        {entry("update_daemon", "Refused"), "Updated", "clock", "Updated velmord", "unknown"},
        {entry("build_index", "unknown"), "Build Index", "clock", "Build Index", "unknown"},
        {entry("a__b", ""), "A B", "clock", "A B", "unknown"},
        {entry("MEDIA_upload", "ok"), "Media Upload", "clock", "Media Upload", "ok"},
        {entry("run now_x", "ok"), "Run Now X", "clock", "Run Now X", "ok"},
        {entry("", "ok"), "", "clock", "", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.op + "/" + c.entry.outcome + "/" + c.entry.target);
        EXPECT_EQ(Model::verb(c.entry), c.verb);
        EXPECT_EQ(Model::glyph(c.entry), c.glyph);
        const ActivityRowPresentation row = Model::row(c.entry, "", newYork);
        EXPECT_EQ(row.glyph, c.glyph);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(status(row), c.status);
    }
}

TEST(ActivityPresentation, NamesTheActor) {
    const std::string own = "00112233445566778899aabbccddeeff";
    const std::pair<std::string, std::string> cases[] = {
        {own, "this iPhone"},       {"cli", "the host"},
        {"local-menu", "the host"}, {"ffeeddccbbaa99887766554433221100", "ffeeddcc"},
        {"phone", "phone"},         {"", ""},
    };
    for (const auto& [device, actor] : cases) {
        JournalEntry journal = entry("pair", "ok");
        journal.deviceId = device;
        const std::string meta = Model::row(journal, own, newYork).meta;
        EXPECT_EQ(meta.substr(0, meta.find(dot)), actor) << device;
    }
    JournalEntry anonymous = entry("pair", "ok");
    anonymous.deviceId = "";
    EXPECT_TRUE(Model::row(anonymous, "", newYork).meta.starts_with(dot))
        << "no own id is never this iPhone";
}

TEST(ActivityPresentation, ShowsTheTimeOfDayInTheCalendarsZone) {
    const std::string meta = Model::row(entry("pair", "ok"), "", newYork).meta;
    EXPECT_NE(meta.find(dot + "12:30"), std::string::npos) << meta;
    EXPECT_NE(Model::row(entry("pair", "ok"), "", Calendar{TimeZone{"UTC"}}).meta.find("5:30"),
              std::string::npos);

    for (const std::uint64_t extreme :
         {std::uint64_t(0), std::numeric_limits<std::uint64_t>::max()}) {
        JournalEntry journal = entry("pair", "ok");
        journal.atUnixMs = extreme;
        EXPECT_FALSE(Model::time(journal, newYork).empty()) << extreme;
    }
}

TEST(ActivityPresentation, TakesTheFirstStoredHostAsThisPhone) {
    EXPECT_EQ(Model::ownDeviceId({}), "");
    const std::vector<PairedHost> hosts{{.deviceId = {0x0a, 0xff, 0x00}}, {.deviceId = {0x01}}};
    EXPECT_EQ(Model::ownDeviceId(hosts), "0aff00");
}

TEST(ActivityPresentation, CopiesTheDetailFields) {
    const JournalEntry journal = entry("upload", "failed", "/a/b");
    EXPECT_EQ(Model::detail(journal), (ActivityEntryDetail{"/a/b", "cli", "failed", "upload"}));
}

TEST(ActivityDetail, MakesItsTextsFromTheEntry) {
    const ActivityDetailViewModel detail(entry("decision", "allow_once", "req-7"), "studio",
                                         newYork);
    EXPECT_EQ(detail.headerTitle, "Allowed once");
    EXPECT_EQ(detail.cardTitle, "Allowed once on studio");
    EXPECT_EQ(detail.cardSubtitle, "req-7" + dot + "allow_once");
    ASSERT_EQ(detail.journalFields.size(), 5u);
    const std::string at = detail.journalFields[4].value;
    EXPECT_NE(at.find("2026"), std::string::npos) << at;
    EXPECT_NE(at.find("12:30"), std::string::npos) << at;
    EXPECT_EQ(detail.headerSubtitle, "req-7" + dot + at);
    EXPECT_EQ(detail.journalFields,
              (std::vector<ActivityDetailJournalField>{{"op", "decision"},
                                                       {"target", "req-7"},
                                                       {"device", "cli"},
                                                       {"outcome", "allow_once"},
                                                       {"at", at}}));
    EXPECT_EQ(detail.outcome, ActivityDetailOutcome::unknown);
    EXPECT_EQ(detail,
              ActivityDetailViewModel(entry("decision", "allow_once", "req-7"), "studio", newYork));

    const ActivityDetailViewModel bare(entry("pair", "ok", ""), "", newYork);
    EXPECT_TRUE(bare.headerSubtitle.starts_with(dot));
    EXPECT_TRUE(bare.cardSubtitle.starts_with(dot));
    EXPECT_EQ(bare.cardTitle, "Paired on ");
}

TEST(ActivityDetail, KeepsTheHostsTextsFromTurningThePhonesWordsRound) {
    // An operation, a target, an outcome, a device and a host name of the host's, each leaving an
    // override open.
    JournalEntry journal = entry("restart\u202E", "ok\u202E", "claude\u202E");
    journal.deviceId = "device\u202E";
    const ActivityDetailViewModel detail(journal, "build-box\u202E", newYork);
    EXPECT_TRUE(readsLeftToRight(detail.cardTitle, " on ")) << detail.cardTitle;
    EXPECT_TRUE(readsLeftToRight(detail.cardSubtitle, dot)) << detail.cardSubtitle;
    EXPECT_TRUE(readsLeftToRight(detail.headerSubtitle, dot)) << detail.headerSubtitle;

    const std::string meta = Model::row(journal, "", newYork).meta;
    EXPECT_TRUE(readsLeftToRight(meta, meta.substr(meta.find(dot)))) << meta;
}

TEST(ActivityDetail, JudgesTheOutcome) {
    const std::pair<std::string_view, ActivityDetailOutcome> cases[] = {
        {"ok", ActivityDetailOutcome::succeeded},
        {"failed", ActivityDetailOutcome::failed},
        {"pending", ActivityDetailOutcome::unknown},
        {"outcome_unknown", ActivityDetailOutcome::unknown},
        {"OK", ActivityDetailOutcome::unknown},
        {"", ActivityDetailOutcome::unknown},
    };
    for (const auto& [text, outcome] : cases)
        EXPECT_EQ(ActivityDetailViewModel::outcomeFor(text), outcome) << text;
}

} // namespace
} // namespace velmor::testing
