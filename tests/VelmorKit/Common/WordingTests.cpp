#include "VelmorKit/Common/AgeTexts.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/HomeRelative.h"
#include "VelmorKit/Common/HookRow.h"
#include "VelmorKit/Common/UsageGrammar.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

// Friday, 15 January 2027, 08:00 UTC.
constexpr std::uint64_t nowMs = 1'800'000'000'000;
constexpr Date now = dateFromUnixMs(nowMs);
constexpr std::uint64_t endOfTime = UINT64_MAX;

TEST(AgeTexts, ChangeUnitAtTheBoundaries) {
    const std::tuple<std::uint64_t, const char*, const char*, const char*> cases[] = {
        {nowMs - 999, "0m", "0s", "read 0 s ago"},
        {nowMs - 59'999, "<1m", "59s", "read 59 s ago"},
        {nowMs - 60'000, "1m", "1m", "read 1 min ago"},
        {nowMs - 3'600'000, "1h 0m", "1h", "read 1 hr ago"},
        {nowMs - 90'061'000, "1d 1h", "1d", "read 1 days ago"},
        {endOfTime, "0m", "0s", "read 0 s ago"},
    };
    for (const auto& [since, elapsed, badge, age] : cases) {
        EXPECT_EQ(OperationalElapsedFormatter::string(dateFromUnixMs(since), now), elapsed);
        EXPECT_EQ(InboxAgeBadge::string(since, now), badge);
        EXPECT_EQ(UsageGrammar::ageCopy(since, now), age);
    }
}

TEST(UsageGrammar, FindsTheHeadlineByIdAndPrintsWhatIsLeft) {
    UsageReading reading{
        .status = UsageStatus::usageOk,
        .official = true,
        .readAtUnixMs = nowMs - 299'999,
        .headlineId = "week",
        .windows = {{.id = "session", .usedPermille = 700}, {.id = "week", .usedPermille = 499}}};
    EXPECT_EQ(UsageGrammar::band(reading), UsageGrammar::Band::green);
    EXPECT_EQ(UsageGrammar::leftPercentPhrase(reading, now), "50% left");
    EXPECT_EQ(UsageGrammar::rowState(reading, now).label(), "live");
    EXPECT_EQ(UsageGrammar::leftUsedCopy(5), "100% left · 1% used");
    EXPECT_EQ(UsageGrammar::leftUsedCopy(1200), "0% left · 100% used");

    reading.readAtUnixMs -= 1;
    reading.headlineId = "gone";
    EXPECT_EQ(UsageGrammar::leftPercentPhrase(reading, now), "stale · 5 min");
    reading.block = UsageBlock{};
    EXPECT_EQ(UsageGrammar::band(reading), UsageGrammar::Band::red);
    EXPECT_EQ(UsageGrammar::leftPercentPhrase(reading, now), "paused");
}

TEST(UsageGrammar, WordsAResetByItsDistanceAndSaysItOnce) {
    const Locale english{"en_US"};
    const TimeZone berlin{"Europe/Berlin"};
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "Resets in 1 min"},
        {nowMs + 3'599'000, "Resets in 59 min"},
        {nowMs + 3'600'000, "Resets Fri 10:00 AM"},
        {nowMs + 604'800'000, "Resets Jan 22"},
        {endOfTime, "Resets Dec 31"},
    };
    for (const auto& [reset, text] : cases)
        EXPECT_EQ(UsageGrammar::resetCopy(reset, now, english, berlin), text);

    const UsageBlock block{.reason = "rate_limit_reached", .resetsAtUnixMs = nowMs + 300'000};
    EXPECT_EQ(UsageGrammar::blockLine(block, {}, now, english, berlin),
              "Limit reached · resets in 5 min");
    EXPECT_EQ(UsageGrammar::blockLine(block, {{.resetsAtUnixMs = block.resetsAtUnixMs}}, now,
                                      english, berlin),
              "Limit reached");
}

TEST(EngineMark, MatchesExactlyWhereHookEnginesIgnoreCase) {
    EXPECT_EQ(EngineMark("opencode"), EngineMark::opencode);
    EXPECT_EQ(EngineMark("Claude"), EngineMark::terminal);
    EXPECT_EQ(EngineMark::displayName("Claude"), "Claude");
    EXPECT_EQ(hookEngine("Claude"), HookEngine::claude);
    EXPECT_EQ(hookEngine("cursor"), std::nullopt);
}

TEST(HookRow, ShowsOnlyADetailThatAddsSomething) {
    HookRow row{{.engine = HookEngine::claude,
                 .state = HookInstallState::installed,
                 .hookSetVersion = 3,
                 .engineVersion = "0.1.0 (Claude Code)",
                 .detail = "installed v3"}};
    EXPECT_EQ(row.versionLabel(), "Version 0.1.0");
    EXPECT_TRUE(row.engineUpdateGuidance().value().starts_with("Update Claude Code to "));
    EXPECT_TRUE(row.diagnostics().empty());
    row.profile.detail = "settings are read-only";
    EXPECT_EQ(row.diagnostics(), std::vector{row.profile.detail});
    row.profile.awaitingTrust = true;
    EXPECT_EQ(row.stateLabel(), "installed · v3 · awaiting /hooks trust");
    EXPECT_TRUE(row.diagnostics().empty());
}

TEST(HookRow, SaysHowLongAgoTheLastEventCame) {
    HookRow row{{.engine = HookEngine::codex}};
    EXPECT_EQ(row.activityLabel(now), "No activity yet");
    for (const auto& [eventMs, label] :
         std::initializer_list<std::pair<std::uint64_t, std::string>>{
             {nowMs - 500, "Active just now"},
             {nowMs + 60'000, "Active just now"},
             {nowMs - 90'000, "Last activity 1m ago"},
             {nowMs - 3 * 3'600'000, "Last activity 3h 0m ago"}}) {
        row.profile.lastEventUnixMs = eventMs;
        EXPECT_EQ(row.activityLabel(now), label) << eventMs;
    }
}

TEST(HomeRelative, AbbreviatesWholeComponentsOnly) {
    EXPECT_EQ(homeRelative("/Users/al", "/Users/al"), "~");
    EXPECT_EQ(homeRelative("/Users/al/.codex", "/Users/al"), "~/.codex");
    EXPECT_EQ(homeRelative("/Users/alma", "/Users/al"), "/Users/alma");
    EXPECT_EQ(homeRelative("/Users/al", ""), "/Users/al");
}

} // namespace
} // namespace velmor::testing
