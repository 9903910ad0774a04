#include "VelmorKit/Common/UsageRingStack.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

constexpr std::uint64_t nowMs = 1'800'000'000'000;
constexpr Date now = dateFromUnixMs(nowMs);

UsageReading usedReading(std::uint32_t usedPermille) {
    return {.status = UsageStatus::usageOk,
            .official = true,
            .readAtUnixMs = nowMs,
            .headlineId = "week",
            .windows = {{.id = "session", .usedPermille = 900},
                        {.id = "week", .usedPermille = usedPermille}}};
}

SubscriptionPane pane(AmbientState ambient, std::optional<ChatActivityKind> activity = {}) {
    SubscriptionPane pane{.paneId = "p", .ambient = ambient};
    if (activity)
        pane.activity = ChatActivity{.kind = *activity};
    return pane;
}

TEST(UsageRingStack, GivesTheFirstThreeLoginsNestedRingsOfTheirHeadlineShare) {
    UsageReading blocked = usedReading(200);
    blocked.block = UsageBlock{.reason = "rate_limit_reached"};
    UsageReading noHeadline = usedReading(200);
    noHeadline.headlineId = "month";
    const std::vector<SubscriptionLogin> logins{
        {.label = "work", .reading = usedReading(370), .panes = {pane(AmbientState::working)}},
        {.label = "home"},
        {.label = "paused", .reading = blocked},
        {.label = "fourth", .reading = noHeadline},
        {.label = "fifth"},
    };
    EXPECT_EQ(UsageRingStack::shown(logins).size(), 3u);
    EXPECT_EQ(UsageRingStack::rings(logins),
              (std::vector<UsageRingStack::Ring>{{46, 370, false, true},
                                                 {36, std::nullopt, false, false},
                                                 {26, 200, true, false}}));
    EXPECT_EQ(UsageRingStack::accessibilityValue(logins, now),
              "work, 63% left; home, no reading; paused, paused");
    EXPECT_EQ(UsageRingStack::rings(std::span(logins).subspan(3)).front().usedPermille,
              std::nullopt);
    EXPECT_EQ(UsageRingStack::accessibilityValue({}, now), "");

    const QVariantList shown = UsageRingStack::toVariant(UsageRingStack::rings(logins));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[1].toMap()["usedPermille"].toInt(), -1);
    EXPECT_EQ(shown[0].toMap()["diameter"].toDouble(), 46);
}

TEST(UsageRingStack, CountsALoginAsRunningByItsPanesActivityOrElseAmbientState) {
    const auto running = [](std::vector<SubscriptionPane> panes) {
        return UsageRingStack::isRunning({.panes = std::move(panes)});
    };
    EXPECT_TRUE(running({pane(AmbientState::working)}));
    EXPECT_FALSE(running({pane(AmbientState::working, ChatActivityKind::done)}));
    EXPECT_TRUE(running({pane(AmbientState::idle, ChatActivityKind::running)}));
    EXPECT_TRUE(running({pane(AmbientState::idle), pane(AmbientState::working)}));
    EXPECT_FALSE(running({}));
}

TEST(SubscriptionLogin, IsIdentifiedByEngineAndAccountOrByItsOnlyHost) {
    const Bytes device{1, 2, 3};
    SubscriptionLogin login{.engine = "claude", .accountId = "acct", .label = "Work"};
    EXPECT_EQ(login.id(), "claude:acct");
    EXPECT_FALSE(login.isUnidentified());
    login.accountId.clear();
    login.hosts = {{.deviceId = device, .profiles = {"/home/me/.claude"}, .home = "/home/me"}};
    EXPECT_EQ(login.id(), "claude:unidentified:AQID:/home/me/.claude");
    EXPECT_TRUE(login.isUnidentified());
    EXPECT_EQ(login.hosts[0].displayProfiles(), std::vector<std::string>{"~/.claude"});
    login.hosts[0].profiles.clear();
    EXPECT_EQ(login.id(), "claude:unidentified:AQID:Work");
    EXPECT_EQ(login.mark(), EngineMark::claude);

    const SubscriptionPane pane{.deviceId = device, .paneId = "%3", .engine = "Codex"};
    EXPECT_EQ(pane.id(), "AQID:%3");
    EXPECT_EQ(pane.mark(), EngineMark::terminal);
}

} // namespace
} // namespace velmor::testing
