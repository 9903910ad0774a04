#include "VelmorKit/Usage/SubscriptionsModel.h"

#include "VelmorKit/Common/VelmorSettingsKey.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::testing {
namespace {

const Bytes studio{0x01}, laptop{0x02}, server{0x03};

UsageReading readAt(std::uint64_t unixMs, std::string source = "keychain",
                    std::uint32_t usedPermille = 0) {
    return {.readAtUnixMs = unixMs,
            .headlineId = "week",
            .windows = {{.id = "week", .usedPermille = usedPermille}},
            .source = std::move(source)};
}

UsageAccount account(std::string engine, std::string accountId, std::string label,
                     std::vector<std::string> profiles = {},
                     std::optional<UsageReading> reading = {}) {
    return {.engine = std::move(engine),
            .accountId = std::move(accountId),
            .label = label,
            .plan = "plan of " + label,
            .profiles = std::move(profiles),
            .reading = std::move(reading),
            .email = label + "@example.com"};
}

Pane pane(std::string paneId, std::string engine, std::optional<std::string> accountId,
          std::string tabId = "t1") {
    return {.paneId = std::move(paneId),
            .tabId = std::move(tabId),
            .epoch = 7,
            .title = "title",
            .engine = std::move(engine),
            .ambient = AmbientState::working,
            .usageAccountId = std::move(accountId)};
}

struct Subscriptions : ::testing::Test {
    std::vector<HostsRow> rows{
        {.deviceId = studio, .verifiedHostname = "studio.local"},
        {.deviceId = laptop, .verifiedHostname = "air.local", .nickname = "Al's M3.max"},
        {.deviceId = server, .verifiedHostname = ""},
    };
    UserDefaults defaults;
    SubscriptionsModel model{[this] { return rows; }, defaults};

    void apply(const Bytes& host, std::vector<UsageAccount> accounts, std::vector<Pane> panes = {},
               std::string inboxRoot = "/Users/me/.velmor/inbox") {
        model.apply(host, std::move(accounts), std::move(panes), {}, {}, {}, std::move(inboxRoot));
    }

    std::vector<std::string> labels() const {
        std::vector<std::string> labels;
        for (const SubscriptionLogin& login : model.logins())
            labels.push_back(login.label);
        return labels;
    }
};

TEST_F(Subscriptions, MergesAnAccountOfSeveralHostsUnderItsFreshestReading) {
    apply(studio, {account("claude", "acct", "studio work", {"/Users/me/.claude"},
                           readAt(1000, "credentials"))});
    apply(laptop,
          {account("claude", "acct", "laptop work", {"/Users/me/.claude-work"},
                   readAt(std::numeric_limits<std::uint64_t>::max()))},
          {}, "/home/me/.velmor/inbox/");
    apply(server, {account("codex", "acct", "same id, other engine")});

    const std::vector<SubscriptionLogin> logins = model.logins();
    ASSERT_EQ(logins.size(), 2u);
    const SubscriptionLogin& login = logins[0];
    EXPECT_EQ(login.id(), "claude:acct");
    EXPECT_EQ(login.label, "laptop work");
    EXPECT_EQ(login.plan, "plan of laptop work");
    EXPECT_EQ(login.email, "laptop work@example.com");
    EXPECT_EQ(login.reading, readAt(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(login.freshestDeviceId, laptop);
    EXPECT_EQ(login.freshestHostName, "Al's M3.max") << "a nickname is shown whole";
    EXPECT_EQ(
        login.hosts,
        (std::vector<SubscriptionHostFact>{
            {laptop,
             "Al's M3.max",
             {"/Users/me/.claude-work"},
             "keychain",
             std::numeric_limits<std::uint64_t>::max(),
             true,
             "/home/me"},
            {studio, "studio", {"/Users/me/.claude"}, "credentials", 1000, false, "/Users/me"},
        }))
        << "by host name";
    EXPECT_EQ(login.hosts[0].displayProfiles(), login.hosts[0].profiles) << "outside its home";
    EXPECT_EQ(login.hosts[1].displayProfiles(), std::vector<std::string>{"~/.claude"});

    EXPECT_EQ(logins[1].id(), "codex:acct");
    EXPECT_EQ(logins[1].hosts.size(), 1u);
    EXPECT_EQ(logins[1].hosts[0].hostName, "") << "a host without a verified name";
}

TEST_F(Subscriptions, KeepsUnidentifiedAccountsToTheirHostAndFirstProfile) {
    apply(studio, {
                      account("claude", "", "a", {"/p/one", "/p/x"}),
                      account("claude", "", "b", {"/p/one"}),
                      account("claude", "", "c", {"/p/two"}),
                      account("claude", "", "no folders"),
                  });
    apply(laptop, {account("claude", "", "a", {"/p/one"})});

    std::vector<std::string> ids;
    for (const SubscriptionLogin& login : model.logins()) {
        ids.push_back(login.id());
        EXPECT_TRUE(login.isUnidentified());
        EXPECT_EQ(login.hosts.size(), 1u);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "claude:unidentified:AQ==:/p/one",
                       "claude:unidentified:Ag==:/p/one",
                       "claude:unidentified:AQ==:/p/two",
                       "claude:unidentified:AQ==:no folders",
                   }))
        << "readingless logins by label, ties in the order first met";
    EXPECT_EQ(model.logins()[0].hosts[0].profiles, (std::vector<std::string>{"/p/one", "/p/x"}));
}

TEST_F(Subscriptions, TakesTheFirstListedOfEqualReadTimesOnAHost) {
    apply(studio, {
                      account("codex", "acct", "first", {"/b", "/a"}),
                      account("codex", "acct", "second", {"/a", "/c"}, readAt(50, "rollout")),
                      account("codex", "acct", "third", {"/b"}, readAt(50, "app-server")),
                  });
    const SubscriptionLogin login = model.logins().at(0);
    EXPECT_EQ(login.label, "second");
    EXPECT_EQ(login.hosts[0].source, "rollout");
    EXPECT_EQ(login.hosts[0].profiles, (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST_F(Subscriptions, WithoutAnyReadingTheFirstHostInOrderNamesTheLogin) {
    apply(laptop, {account("claude", "acct", "laptop")});
    apply(studio, {account("claude", "acct", "studio")});
    const SubscriptionLogin login = model.logins().at(0);
    EXPECT_EQ(login.label, "laptop");
    EXPECT_EQ(login.reading, std::nullopt);
    EXPECT_EQ(login.freshestDeviceId, std::nullopt);
    EXPECT_EQ(login.freshestHostName, "");
    EXPECT_FALSE(login.isUnidentified()) << "it has an account id";
    for (const SubscriptionHostFact& fact : login.hosts) {
        EXPECT_FALSE(fact.isFreshest);
        EXPECT_EQ(fact.readAtUnixMs, std::nullopt);
    }
}

TEST_F(Subscriptions, LeadsWithTheLeastRoomLeft) {
    UsageReading blocked = readAt(1, "keychain", 100);
    blocked.block = UsageBlock{.reason = "rate_limit_reached"};
    UsageReading noHeadline = readAt(1, "keychain", 990);
    noHeadline.headlineId = "month";
    apply(studio, {
                      account("claude", "1", "roomy", {}, readAt(1, "keychain", 100)),
                      account("claude", "2", "none"),
                      account("claude", "3", "Zed", {}, noHeadline),
                      account("claude", "4", "paused", {}, blocked),
                      account("claude", "5", "full", {}, readAt(1, "keychain", 1200)),
                      account("claude", "6", "tight", {}, readAt(1, "keychain", 900)),
                      account("claude", "7", "also roomy", {}, readAt(1, "keychain", 100)),
                  });
    EXPECT_EQ(labels(), (std::vector<std::string>{"full", "paused", "tight", "also roomy", "roomy",
                                                  "Zed", "none"}))
        << "a pause counts as none left; labels by code point, not by locale";
}

TEST_F(Subscriptions, FindsThePanesThatUseALogin) {
    apply(laptop, {account("claude", "acct", "work")}, {pane("l1", "claude", "acct", "gone")});
    Pane exited = pane("s2", "claude", "acct");
    exited.exit = PaneExit{.observedUnixMs = 5};
    Pane idle = pane("s6", "claude", "acct");
    idle.activity = ChatActivity{.kind = ChatActivityKind::done};
    model.apply(studio, {account("claude", "acct", "work")},
                {pane("s1", "claude", "acct"), exited, pane("s3", "codex", "acct"),
                 pane("s4", "claude", std::nullopt), pane("s5", "claude", "other"), idle},
                {{.tabId = "t1", .workspaceId = "w1", .name = "main"}},
                {{.workspaceId = "w0", .name = "other"}, {.workspaceId = "w1", .name = "app"}},
                {{.paneId = "s1", .kind = AttentionKind::done, .atUnixMs = 1},
                 {.paneId = "s1", .kind = AttentionKind::needsYou, .atUnixMs = 2},
                 {.paneId = "s1", .kind = AttentionKind::needsYou, .atUnixMs = 3}},
                "");
    apply(server, {}, {pane("x1", "claude", "acct")}); // doesn't report the login

    SubscriptionLogin login = model.logins().at(0);
    std::vector<std::string> ids;
    for (const SubscriptionPane& burning : login.panes)
        ids.push_back(burning.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"Ag==:l1", "AQ==:s1", "AQ==:s6"}));
    EXPECT_EQ(login.panes[0].tabName, "") << "an unknown tab";
    EXPECT_EQ(login.panes[0].workspaceName, "");
    EXPECT_EQ(login.panes[1], (SubscriptionPane{.deviceId = studio,
                                                .paneId = "s1",
                                                .epoch = 7,
                                                .title = "title",
                                                .engine = "claude",
                                                .hostName = "studio",
                                                .workspaceName = "app",
                                                .tabName = "main",
                                                .ambient = AmbientState::working,
                                                .attentionAtUnixMs = 2}));
    EXPECT_EQ(SubscriptionsModel::panesCount(login), 3u);
    EXPECT_EQ(SubscriptionsModel::runningCount(login), 2u) << "the done activity outweighs";

    model.removeHost(laptop);
    apply(laptop, {account("claude", "acct", "work")}, {pane("l1", "claude", "acct")});
    login = model.logins().at(0);
    EXPECT_EQ(login.panes.back().id(), "Ag==:l1") << "a host applied again comes last";
}

TEST_F(Subscriptions, ShowsEachPaneOnceWhateverTheHostRepeats) {
    const Pane first = pane("s1", "claude", "acct");
    Pane again = first;
    again.title = "again";
    const std::tuple<std::vector<Pane>, std::vector<std::string>> cases[] = {
        {{first}, {"title"}},
        {{first, again, again}, {"title"}},
        {{first, pane("s2", "claude", "acct"), again}, {"title", "title"}},
    };
    for (const auto& [panes, titles] : cases) {
        model.apply(studio, {account("claude", "acct", "work")}, panes,
                    {{.tabId = "t1", .name = "main"}, {.tabId = "t1", .name = "twin"}}, {},
                    {{.paneId = "s1", .kind = AttentionKind::needsYou, .atUnixMs = 2},
                     {.paneId = "s1", .kind = AttentionKind::needsYou, .atUnixMs = 3}},
                    "");
        const SubscriptionLogin login = model.logins().at(0);
        std::vector<std::string> shown;
        for (const SubscriptionPane& burning : login.panes)
            shown.push_back(burning.title);
        EXPECT_EQ(shown, titles);
        EXPECT_EQ(login.panes.at(0).tabName, "main") << "the first tab of an id";
        EXPECT_EQ(login.panes.at(0).attentionAtUnixMs, 2u);
    }
}

TEST_F(Subscriptions, GivesEachLoginThePanesThatNameItOnEachHost) {
    Pane ended = pane("s3", "claude", "work");
    ended.exit = PaneExit{.observedUnixMs = 5};
    apply(studio, {account("claude", "work", "work"), account("claude", "home", "home")},
          {pane("s1", "claude", "home"), pane("s1", "claude", "work"), ended,
           pane("s2", "codex", "work"), pane("s3", "claude", "work"),
           pane("s4", "claude", "home")});
    apply(
        laptop, {account("claude", "home", "home"), account("codex", "work", "codex work")},
        {pane("l1", "claude", "work"), pane("l2", "codex", "work"), pane("l3", "claude", "home")});
    std::map<std::string, std::vector<std::string>> shown;
    for (const SubscriptionLogin& login : model.logins()) {
        for (const SubscriptionPane& burning : login.panes)
            shown[login.engine + ":" + login.accountId].push_back(burning.id());
    }
    // A pane id under another account or engine is another pane, and a tombstone gives way to
    // the live row of its id; a host that doesn't report a login burns none of it.
    EXPECT_EQ(shown, (std::map<std::string, std::vector<std::string>>{
                         {"claude:work", {"AQ==:s1", "AQ==:s3"}},
                         {"claude:home", {"AQ==:s1", "AQ==:s4", "Ag==:l3"}},
                         {"codex:work", {"Ag==:l2"}},
                     }));
}

TEST_F(Subscriptions, AnUnidentifiedLoginBurnsPanesByProfileOnlyForOpencode) {
    const std::vector<Pane> panes{pane("o1", "opencode", "profile:/p/oc"),
                                  pane("o2", "opencode", "profile:/p/other"),
                                  pane("c1", "claude", "profile:/p/cl")};
    apply(studio,
          {account("opencode", "", "oc", {"/p/oc"}), account("claude", "", "cl", {"/p/cl"}),
           account("opencode", "", "no folder")},
          panes);
    for (const SubscriptionLogin& login : model.logins()) {
        const std::size_t expected = login.label == "oc" ? 1 : 0;
        ASSERT_EQ(login.panes.size(), expected) << login.label;
        if (expected) {
            EXPECT_EQ(login.panes[0].paneId, "o1");
        }
    }
}

TEST_F(Subscriptions, KeepsTheLastKnownInboxRootAndForgetsRemovedHosts) {
    apply(studio, {account("claude", "acct", "work", {"/Users/me/x"})}, {}, "");
    EXPECT_EQ(model.logins()[0].hosts[0].home, "") << "no root known yet";
    apply(studio, {account("claude", "acct", "work", {"/Users/me/x"})}, {},
          "/Users/me/.velmor/inbox");
    apply(studio, {account("claude", "acct", "work", {"/Users/me/x"})}, {}, "");
    EXPECT_EQ(model.logins()[0].hosts[0].home, "/Users/me");
    EXPECT_EQ(model.logins()[0].hosts[0].displayProfiles(), std::vector<std::string>{"~/x"});

    apply(studio, {});
    EXPECT_TRUE(model.logins().empty()) << "lists replace, never merge";
    model.removeHost(studio);
    EXPECT_TRUE(model.order().empty());
    EXPECT_TRUE(model.sources().empty());
}

TEST_F(Subscriptions, NotifiesAsEachChangeDemands) {
    int orders = 0, sources = 0, hidden = 0;
    const QPropertyNotifier orderWatch(model.orderProperty(), [&] { ++orders; });
    const QPropertyNotifier sourcesWatch(model.sourcesProperty(), [&] { ++sources; });
    const QPropertyNotifier hiddenWatch(model.hiddenQuickLookLoginIdsProperty(), [&] { ++hidden; });
    QProperty<std::size_t> shown;
    shown.setBinding([this] { return model.quickLookLogins().size(); });

    apply(studio, {account("claude", "acct", "work")});
    apply(studio, {account("claude", "acct", "work")});
    EXPECT_EQ(orders, 1) << "only the first apply appends";
    EXPECT_EQ(sources, 2) << "every apply, changed or not";
    EXPECT_EQ(shown.value(), 1u);

    model.setShownInQuickLook(true, model.logins()[0]);
    EXPECT_EQ(hidden, 1);
    model.setShownInQuickLook(false, model.logins()[0]);
    EXPECT_EQ(shown.value(), 0u);

    model.removeHost(server);
    EXPECT_EQ(orders, 2);
    EXPECT_EQ(sources, 3) << "even for a host it doesn't know";
    EXPECT_EQ(hidden, 2);
}

TEST_F(Subscriptions, StoresTheHiddenLoginsSortedOnlyWhenTheyChange) {
    const std::string key{VelmorSettingsKey::usageHiddenQuickLookLogins};
    apply(studio, {account("codex", "b", "one"), account("claude", "z", "two"),
                   account("claude", "é", "three")});
    const std::vector<SubscriptionLogin> logins = model.logins();

    model.setShownInQuickLook(true, logins[0]);
    EXPECT_EQ(defaults.strings(key), std::nullopt) << "showing a shown login writes nothing";

    for (const SubscriptionLogin& login : logins)
        model.setShownInQuickLook(false, login);
    EXPECT_EQ(defaults.strings(key), (std::vector<std::string>{"claude:z", "claude:é", "codex:b"}));
    EXPECT_TRUE(model.quickLookLogins().empty());

    model.setShownInQuickLook(true, logins[1]);
    EXPECT_EQ(model.quickLookLogins(), std::vector{logins[1]});
    EXPECT_TRUE(model.isShownInQuickLook(logins[1]));

    model.removeHost(studio);
    const SubscriptionsModel reopened{[] { return std::vector<HostsRow>(); }, defaults};
    EXPECT_EQ(reopened.hiddenQuickLookLoginIds(), (std::set<std::string>{"claude:z", "codex:b"}))
        << "ids outlive their logins";
}

} // namespace
} // namespace velmor::testing
