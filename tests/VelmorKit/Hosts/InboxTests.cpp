#include "VelmorKit/Hosts/InboxViewModel.h"

#include "VelmorPlatform/Encoding.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

const Bytes hostA{0xA};
const Bytes hostB{0xB};

Pane agent(std::string id, std::optional<std::uint64_t> spoke = std::nullopt,
           std::string engine = "claude") {
    return {.paneId = std::move(id),
            .tabId = "t1",
            .epoch = 7,
            .title = "fix",
            .engine = std::move(engine),
            .ambient = AmbientState::working,
            .lastAssistantMessageAtUnixMs = spoke};
}

Attention needsYou(std::string pane, std::uint64_t at,
                   AttentionKind kind = AttentionKind::needsYou) {
    return {.workspaceId = "w1",
            .paneId = std::move(pane),
            .kind = kind,
            .eventClass = AttentionEventClass::permissionRequest,
            .summary = "run tests",
            .atUnixMs = at};
}

struct Inbox : ::testing::Test {
    std::vector<HostsRow> rows{{.deviceId = hostA, .verifiedHostname = "studio"},
                               {.deviceId = hostB, .hostFingerprint = "AB:CD"}};
    UserDefaults defaults;
    InboxViewModel inbox{[this] { return rows; }, defaults};

    void apply(const Bytes& host, std::vector<Attention> items, std::vector<Pane> panes) {
        inbox.apply(host, std::move(items), {{"s1", "main"}}, {{"w1", "s1", "/src", "app"}},
                    {{"t1", "w1", "one"}}, std::move(panes));
    }

    std::vector<std::string> pins() const {
        return defaults.strings(InboxViewModel::pinnedRowsKey).value_or(std::vector<std::string>{});
    }
};

TEST_F(Inbox, OrdersCardsNewestFirstThenByHostPaneAndPlace) {
    apply(hostA,
          {needsYou("p2", 5), needsYou("p1", 5), needsYou("p1", 9, AttentionKind::done),
           needsYou("gone", 5), needsYou("p1", 5)},
          {agent("p1"), agent("p2")});
    apply(hostB, {needsYou("p1", 6), needsYou("p1", 5)}, {agent("p1")});

    std::vector<std::string> order;
    for (const InboxCard& card : inbox.cards())
        order.push_back(card.hostName + "/" + card.paneId + "/" + std::to_string(card.sourceIndex));
    EXPECT_EQ(order, (std::vector<std::string>{"AB:CD/p1/0", "studio/gone/3", "studio/p1/1",
                                               "studio/p1/4", "studio/p2/0", "AB:CD/p1/1"}));

    const auto card = inbox.cards()[2];
    EXPECT_EQ(card.title(), "Claude Code wants to run");
    EXPECT_EQ(card.meta(), "studio · app · fix");
    EXPECT_EQ(card.epoch, 7u);
    EXPECT_EQ(card.id(), Base64::encode(hostA) + ":p1::5:run tests:1");
    EXPECT_EQ(card.ageBadge(dateFromUnixMs(65'005)), "1m");

    const auto orphan = inbox.cards()[1];
    EXPECT_FALSE(orphan.canOpen());
    EXPECT_EQ(orphan.meta(), "studio · app");
    inbox.open(orphan);
    EXPECT_FALSE(inbox.pendingOpen.value());
}

TEST_F(Inbox, ShowsADecisionRequestListedTwiceOnce) {
    const auto asking = [](std::string pane, std::string request, std::uint64_t at) {
        Attention item = needsYou(std::move(pane), at);
        item.requestId = std::move(request);
        return item;
    };
    const std::pair<std::vector<Attention>, std::vector<std::string>> cases[] = {
        {{asking("p1", "r1", 5), asking("p1", "r2", 4)}, {"p1/r1/0", "p1/r2/1"}},
        {{asking("p1", "r1", 5), asking("p1", "r1", 9), asking("p1", "r2", 4),
          asking("p1", "r1", 5)},
         {"p1/r1/0", "p1/r2/2"}},
        {{asking("p1", "r1", 5), asking("p2", "r1", 5)}, {"p1/r1/0", "p2/r1/1"}},
    };
    for (const auto& [items, shown] : cases) {
        apply(hostA, items, {agent("p1"), agent("p2")});
        std::vector<std::string> cards;
        for (const InboxCard& card : inbox.cards())
            cards.push_back(card.paneId + "/" + card.requestId + "/" +
                            std::to_string(card.sourceIndex));
        EXPECT_EQ(cards, shown);
    }
}

TEST_F(Inbox, ListsLiveAgentPanesByLatestMessageThenId) {
    auto ended = agent("ended", 100);
    ended.exit = PaneExit{1};
    auto blank = agent("blank");
    blank.title = "   ";
    apply(hostA, {},
          {agent("late", 50), agent("early", 10), agent("b"), blank, agent("shell", 99, ""), ended,
           agent("late", 70)});

    std::vector<std::string> order;
    for (const InboxRunningRow& row : inbox.runningRows())
        order.push_back(row.paneId + ":" + row.title);
    EXPECT_EQ(order,
              (std::vector<std::string>{"late:fix", "early:fix", "b:fix", "blank:Untitled pane"}));
    EXPECT_EQ(inbox.runningRows()[0].meta(), "claude · studio · app");
    EXPECT_EQ(inbox.runningRows()[0].state, InboxRunningRow::State::working);

    // A pane whose tab is missing names no workspace, not even one whose id is empty.
    auto stray = agent("stray");
    stray.tabId = "gone";
    inbox.apply(hostB, {}, {}, {{"", "s1", "/loose", "loose"}}, {}, {stray});
    inbox.setHostFilter(hostB);
    EXPECT_EQ(inbox.runningRows().at(0).workspaceName, "");
}

TEST_F(Inbox, PinsPersistAndDropWithTombstonesAndHosts) {
    apply(hostA, {}, {agent("p1"), agent("p2")});
    apply(hostB, {}, {agent("p1")});
    const auto running = inbox.runningRows();
    inbox.pin(running[0]);
    inbox.pin(running[1]);
    inbox.pin(running[2]);
    defaults.set(InboxViewModel::pinnedRowsKey, std::vector<std::string>{"marker"});
    inbox.pin(running[0]);
    EXPECT_EQ(pins(), std::vector<std::string>{"marker"}) << "pinning twice writes nothing";

    EXPECT_EQ(inbox.pinnedRows().size(), 3u);
    EXPECT_TRUE(inbox.runningRows().empty());
    EXPECT_TRUE(inbox.pinnedRows()[0].isPinned);

    auto ended = agent("p2");
    ended.exit = PaneExit{1};
    apply(hostA, {}, {agent("p1"), ended});
    const std::string a = Base64::encode(hostA);
    const std::string b = Base64::encode(hostB);
    EXPECT_EQ(pins(), (std::vector<std::string>{a + ":p1", b + ":p1"}));

    // A pane that merely vanishes keeps its pin, and a new model reads the pins back.
    apply(hostA, {}, {});
    InboxViewModel reread([this] { return rows; }, defaults);
    reread.apply(hostA, {}, {}, {}, {}, {agent("p1")});
    EXPECT_EQ(reread.pinnedRows().size(), 1u);

    inbox.setHostFilter(hostB);
    inbox.removeHost(hostB);
    EXPECT_EQ(pins(), std::vector<std::string>{a + ":p1"});
    EXPECT_TRUE(inbox.hostChips()[0].isSelected) << "removing the filtered host shows all";

    // Unpinning stores the rest and puts the row back among the running ones.
    apply(hostA, {}, {agent("p1"), agent("p3")});
    inbox.pin(inbox.runningRows()[0]);
    ASSERT_EQ(inbox.pinnedRows().size(), 2u);
    inbox.unpin(inbox.pinnedRows()[0]);
    EXPECT_EQ(pins(), std::vector<std::string>{a + ":p3"});
    ASSERT_EQ(inbox.runningRows().size(), 1u);
    EXPECT_EQ(inbox.runningRows()[0].paneId, "p1");
    EXPECT_FALSE(inbox.runningRows()[0].isPinned);
}

TEST_F(Inbox, ChipsHeaderAndSections) {
    rows.clear();
    EXPECT_EQ(inbox.subtitle(), "0 hosts · 0 sessions");
    EXPECT_EQ(inbox.hostChips().size(), 1u);
    EXPECT_EQ(
        inbox.sections(true, true, true),
        (std::vector{InboxSection::firstPane, InboxSection::setup, InboxSection::nicknameOffer}));

    rows = {{.deviceId = hostA, .verifiedHostname = "studio", .nickname = "desk"}};
    apply(hostA, {needsYou("p1", 1)}, {agent("p1")});
    apply(hostB, {}, {});
    EXPECT_EQ(inbox.subtitle(), "1 host · 2 sessions");
    // A session that a host lists twice counts once.
    inbox.apply(hostB, {}, {{"s1", "main"}, {"s2", "work"}, {"s1", "main"}}, {}, {}, {});
    EXPECT_EQ(inbox.subtitle(), "1 host · 3 sessions");
    apply(hostB, {}, {});
    EXPECT_EQ(inbox.sections(false, false, false),
              (std::vector{InboxSection::needsYou, InboxSection::running}));

    inbox.setHostFilter(Bytes{0xFF});
    const auto chips = inbox.hostChips();
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[1].title, "desk");
    EXPECT_EQ(chips[1].id(), Base64::encode(hostA));
    EXPECT_FALSE(chips[0].isSelected || chips[1].isSelected);
    EXPECT_TRUE(inbox.cards().empty() && inbox.runningRows().empty());
}

TEST_F(Inbox, ShowsASectionExactlyWhenItsListHasARowWithoutReadingTheHosts) {
    auto ended = agent("ended");
    ended.exit = PaneExit{1};
    struct Case {
        std::string what;
        std::vector<Attention> attention;
        std::vector<Pane> panes;
        bool pinsAll;
        std::optional<Bytes> filter;
        std::vector<InboxSection> sections;
    };
    const Case cases[] = {
        {"nothing needs the user or runs",
         {needsYou("p1", 1, AttentionKind::done), needsYou("p1", 2, AttentionKind::unspecified)},
         {agent("shell", 1, ""), ended},
         false,
         {},
         {}},
        {"an item for a pane not listed",
         {needsYou("gone", 1)},
         {},
         false,
         {},
         {InboxSection::needsYou}},
        {"every agent pinned",
         {},
         {agent("p1"), agent("p2"), agent("p1")},
         true,
         {},
         {InboxSection::pinned}},
        {"pinned and running",
         {needsYou("p1", 3)},
         {agent("p1"), agent("p2")},
         false,
         {},
         {InboxSection::needsYou, InboxSection::pinned, InboxSection::running}},
        {"another host in view", {needsYou("p1", 3)}, {agent("p1")}, false, hostB, {}},
    };
    for (const Case& each : cases) {
        int reads = 0;
        InboxViewModel model(
            [&] {
                ++reads;
                return rows;
            },
            defaults);
        model.apply(hostA, each.attention, {}, {}, {}, each.panes);
        for (const InboxRunningRow& row : model.runningRows()) {
            if (each.pinsAll || row.paneId == "p1")
                model.pin(row);
        }
        model.setHostFilter(each.filter);
        reads = 0;
        const auto sections = model.sections(false, false, false);
        EXPECT_EQ(reads, 0) << each.what;
        std::vector<InboxSection> shown;
        if (!model.cards().empty())
            shown.push_back(InboxSection::needsYou);
        if (!model.pinnedRows().empty())
            shown.push_back(InboxSection::pinned);
        if (!model.runningRows().empty())
            shown.push_back(InboxSection::running);
        EXPECT_EQ(sections, shown) << each.what;
        EXPECT_EQ(sections, each.sections) << each.what;
        for (const InboxRunningRow& row : model.pinnedRows())
            model.unpin(row);
    }
}

TEST_F(Inbox, OpensOnlyALivePaneOfThatEpoch) {
    auto ended = agent("ended");
    ended.exit = PaneExit{1};
    apply(hostA, {needsYou("ended", 1)}, {agent("p1"), ended});

    inbox.open(hostA, "p1", 6);
    inbox.open(hostA, "ended", 7);
    EXPECT_FALSE(inbox.pendingOpen.value());

    inbox.open(inbox.cards()[0]);
    EXPECT_EQ(inbox.pendingOpen.value(), (InboxViewModel::OpenRequest{hostA, "ended", 7}))
        << "a card opens its pane even after it ended";
    inbox.open(inbox.runningRows()[0]);
    EXPECT_EQ(inbox.pendingOpen.value(), (InboxViewModel::OpenRequest{hostA, "p1", 7}));
    inbox.clearPendingOpen();
    EXPECT_FALSE(inbox.pendingOpen.value());

    // What shows whether a row's pane lives is told when the pane ends.
    const auto row = inbox.runningRows()[0];
    QProperty<bool> live;
    live.setBinding([&] { return inbox.livePane(row).has_value(); });
    EXPECT_TRUE(live.value());
    auto gone = agent("p1");
    gone.exit = PaneExit{2};
    apply(hostA, {}, {gone});
    EXPECT_FALSE(live.value());
}

} // namespace
} // namespace velmor::testing
