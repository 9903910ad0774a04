#include "VelmorKit/Onboarding/FirstPaneCard.h"

#include "VelmorCoreFFI/Functions.h"
#include "support/Bidi.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using Card = FirstPaneCard;
using Step = Card::Step;
using State = VelmorStepMark::State;

const Card::Host studio{{0xab, 0x01}, "Studio", "studio.local"};

Pane pane(std::string id, std::string tab, std::string title = "", bool exited = false) {
    Pane p;
    p.paneId = std::move(id);
    p.tabId = std::move(tab);
    p.epoch = 7;
    p.title = std::move(title);
    if (exited)
        p.exit = PaneExit{1};
    return p;
}

Attention needsYou(std::string paneId, std::uint64_t at,
                   AttentionKind kind = AttentionKind::needsYou) {
    Attention item;
    item.paneId = std::move(paneId);
    item.kind = kind;
    item.atUnixMs = at;
    return item;
}

/// One session "s" with workspace "w" ("api") and tab "t".
CatalogSnapshot tree() {
    CatalogSnapshot snapshot;
    snapshot.sessions = {{"s", "main"}};
    snapshot.workspaces = {{"w", "s", "/src/api", "api"}};
    snapshot.tabs = {{"t", "w", "one"}};
    return snapshot;
}

/// The snapshot as the phone reads it from a host's frame.
CatalogSnapshot received(const CatalogSnapshot& snapshot) {
    return std::get<CatalogSnapshot>(decodeFrame(encodeFrame({1, snapshot})).body);
}

TamloState tamlo(TamloStateValue state) {
    TamloState record;
    record.state = std::move(state);
    return record;
}

TEST(FirstPaneCard, KeepsTheHostsNamesFromTurningItsWordsRound) {
    const Card::Host host{{0xab, 0x01}, "\u05D0\u202E", "\u05D1\u202E"};
    const auto paired = Card::derive(host, std::nullopt).rows()[0].caption;
    EXPECT_TRUE(testing::readsLeftToRight(paired, " \u00b7 verified by you")) << paired;

    CatalogSnapshot snapshot = received(tree());
    snapshot.tamlo = tamlo(TamloStateValue::Missing{});
    const auto missing = Card::derive(host, snapshot).rows()[1].caption;
    EXPECT_TRUE(testing::readsLeftToRight(missing, " \u00b7 the command is in the card below"))
        << missing;
}

TEST(FirstPaneCard, WithoutASnapshotWaitsForTheFirstOne) {
    const auto card = Card::derive(studio, std::nullopt);
    EXPECT_EQ(card.rows(), (std::vector<Card::Row>{
                               {"paired", "desktopcomputer", "Paired",
                                "studio.local · verified by you", State::done},
                               {"tamlo", "waveform.path.ecg", "Tamlo",
                                "waiting for the first snapshot", State::pending},
                               {"step", "terminal", "Open a pane",
                                "the host's first snapshot picks this step", State::pending},
                           }));
    EXPECT_EQ(card.action(), std::nullopt);
    EXPECT_EQ(card.actionTitle(), std::nullopt);
}

TEST(FirstPaneCard, TheMultiplexerStateDecidesBeforeAnyPane) {
    auto snapshot = tree();
    snapshot.panes = {pane("p", "t", "claude")};
    snapshot.attention = {needsYou("p", 5)};

    struct Case {
        std::optional<TamloState> tamlo;
        Card::Tamlo expected;
        Card::Row row;
        bool picksPane;
    };
    const std::vector<Case> cases{
        {std::nullopt,
         Card::Tamlo::Running{},
         {"tamlo", "waveform.path.ecg", "Tamlo running", "capability floor ok", State::done},
         true},
        {TamloState{},
         Card::Tamlo::Running{},
         {"tamlo", "waveform.path.ecg", "Tamlo running", "capability floor ok", State::done},
         true},
        {tamlo(TamloStateValue::Running{{"0.9.2", {}}}),
         Card::Tamlo::Running{"0.9.2"},
         {"tamlo", "waveform.path.ecg", "Tamlo running", "Tamlo 0.9.2 · capability floor ok",
          State::done},
         true},
        {tamlo(TamloStateValue::Missing{{"brew install tamlo"}}),
         Card::Tamlo::Missing{"brew install tamlo"},
         {"tamlo", "shippingbox", "Install Tamlo",
          "not on Studio · the command is in the card below", State::pending},
         false},
        {tamlo(TamloStateValue::BelowFloor{{"0.7.0", "0.9.0", "brew upgrade tamlo"}}),
         Card::Tamlo::BelowFloor{"0.7.0", "0.9.0", "brew upgrade tamlo"},
         {"tamlo", "shippingbox", "Upgrade Tamlo",
          "0.7.0 is below the floor 0.9.0 · the command is in the card below", State::pending},
         false},
        {tamlo(TamloStateValue::Unreachable{{9}}),
         Card::Tamlo::Unreachable{},
         {"tamlo", "waveform.path.ecg", "Tamlo unreachable",
          "showing the last-good snapshot, read-only", State::pending},
         false},
    };
    for (const auto& c : cases) {
        snapshot.tamlo = c.tamlo;
        const auto card = Card::derive(studio, snapshot);
        EXPECT_EQ(card.tamlo, c.expected);
        EXPECT_EQ(card.rows()[1], c.row);
        EXPECT_EQ(holds<Step::OpenPane>(card.step), c.picksPane) << c.row.title;
    }

    snapshot.tamlo = tamlo(TamloStateValue::Missing{});
    const auto install = Card::derive(studio, snapshot);
    EXPECT_EQ(install.step, Step{Step::InstallTamlo{}});
    EXPECT_EQ(install.rows()[2].caption, "after Tamlo is installed");
    EXPECT_EQ(install.rows()[2].systemImage, "folder.badge.plus");
    EXPECT_EQ(install.action(), std::nullopt);
    snapshot.tamlo = tamlo(TamloStateValue::Unreachable{});
    const auto away = Card::derive(studio, snapshot);
    EXPECT_EQ(away.step, Step{Step::HostUnreachable{}});
    EXPECT_EQ(away.rows()[2].caption, "when the host is back");
}

TEST(FirstPaneCard, TheNewestNeedsYouItemOnALivePaneWinsAndTheEarlierOneBreaksTies) {
    auto snapshot = tree();
    snapshot.panes = {pane("a", "t", "first"), pane("b", "t", "second"),
                      pane("gone", "t", "old", true), pane("lost", "nowhere", "")};
    snapshot.attention = {needsYou("a", 10, AttentionKind::done), needsYou("gone", 99),
                          needsYou("unknown", 99), needsYou("b", 20), needsYou("a", 20)};
    EXPECT_EQ(Card::pickStep(snapshot), (Step{Step::OpenPane{"b", 7, "second", "api", true}}));

    // A pane outside the tree still opens for a needs-you item, without a workspace name.
    snapshot.attention.push_back(needsYou("lost", 21));
    const auto card = Card::derive(studio, snapshot);
    EXPECT_EQ(card.step, (Step{Step::OpenPane{"lost", 7, "", "", true}}));
    EXPECT_EQ(card.rows()[2].caption, "needs you");
    EXPECT_EQ(card.actionTitle(), "Open pane");
    EXPECT_EQ(card.action(), (Card::Action{Card::Action::OpenPane{"lost", 7, ""}}));
}

TEST(FirstPaneCard, WalksTheTreeForTheFirstLivePane) {
    auto snapshot = tree();
    // The second session's pane comes first in the list but later in the walk; an exited pane
    // and one under an unknown tab are passed over.
    snapshot.sessions.push_back({"s2", "other"});
    snapshot.workspaces.insert(snapshot.workspaces.begin(), {"w2", "s2", "/src/web", "web"});
    snapshot.tabs.push_back({"t2", "w2", "two"});
    snapshot.panes = {pane("late", "t2", "later"), pane("dead", "t", "dead", true),
                      pane("stray", "x"), pane("p", "t", "claude")};
    snapshot.attention = {needsYou("dead", 50)};
    const auto card = Card::derive(studio, snapshot);
    EXPECT_EQ(card.step, (Step{Step::OpenPane{"p", 7, "claude", "api", false}}));
    EXPECT_EQ(card.rows()[2].caption, "claude · api");
    EXPECT_EQ(card.actionTitle(), "Open claude");

    // Duplicated ids keep their first occurrence in the maps.
    snapshot.workspaces.push_back({"w", "s", "/elsewhere", "shadow"});
    EXPECT_EQ(std::get<Step::OpenPane>(Card::pickStep(snapshot)).workspaceName, "api");
}

TEST(FirstPaneCard, WalksTheFirstRecordOfEachIdAndTheFirstLiveRecordOfEachPane) {
    struct Case {
        std::string what;
        std::vector<Workspace> workspaces;
        std::vector<Tab> tabs;
        std::vector<Pane> panes;
        Step step;
    };
    const Workspace w{"w", "s", "/src/api", "api"};
    const Tab t{"t", "w", "one"};
    const Step openP = Step::OpenPane{"p", 7, "claude", "api", false};
    const std::vector<Case> cases{
        {"a workspace and a tab three times",
         {w, w, w},
         {t, t, t},
         {pane("p", "t", "claude")},
         openP},
        {"a workspace first under a session that is not listed",
         {{"w", "gone", "/src/api", "api"}, w},
         {t},
         {pane("p", "t", "claude")},
         Step::StartFirstAgent{}},
        {"a tab first under a workspace that is not listed",
         {w},
         {{"t", "gone", "one"}, t},
         {pane("p", "t", "claude")},
         Step::StartFirstAgent{}},
        {"a live pane after a tombstone of its id",
         {w},
         {t},
         {pane("p", "t", "claude", true), pane("p", "t", "claude")},
         openP},
        {"a live pane first under a tab that is not listed",
         {w},
         {t},
         {pane("p", "gone", "claude"), pane("p", "t", "claude")},
         Step::StartFirstAgent{}},
    };
    for (const auto& c : cases) {
        auto snapshot = tree();
        snapshot.workspaces = c.workspaces;
        snapshot.tabs = c.tabs;
        snapshot.panes = c.panes;
        EXPECT_EQ(Card::pickStep(received(snapshot)), c.step) << c.what;
    }
}

TEST(FirstPaneCard, WithoutALivePaneOrASessionAsksForAFirstAgent) {
    auto snapshot = tree();
    snapshot.panes = {pane("stray", "x", "loose")};
    auto card = Card::derive({{}, "Studio", ""}, snapshot);
    EXPECT_EQ(card.step, Step{Step::StartFirstAgent{}});
    EXPECT_EQ(card.rows()[0].caption, "Studio · verified by you");
    EXPECT_EQ(card.rows()[2], (Card::Row{"step", "folder.badge.plus", "Start your first agent",
                                         "no panes on Studio yet", State::pending}));
    EXPECT_EQ(card.action(), Card::Action{Card::Action::NewWorkspace{}});
    EXPECT_EQ(card.actionTitle(), "New workspace");

    // No session: live panes and needs-you items are not looked at.
    snapshot.sessions.clear();
    snapshot.panes = {pane("p", "t", "claude")};
    snapshot.attention = {needsYou("p", 1)};
    card = Card::derive(studio, snapshot);
    EXPECT_EQ(card.step, Step{Step::StartInTamlo{}});
    EXPECT_EQ(card.rows()[2].caption, "no sessions on Studio yet · start one in Tamlo on the Mac, "
                                      "it shows up on its own");
    EXPECT_EQ(card.action(), std::nullopt);
}

TEST(FirstPaneCard, AnUntitledPaneWithoutAWorkspaceHasAnEmptyCaption) {
    const Card card{studio, Card::Tamlo::Running{}, Step::OpenPane{"p", 1, "", "", false}};
    EXPECT_EQ(card.rows()[2].caption, "");
    EXPECT_EQ(card.actionTitle(), "Open pane");
}

} // namespace
} // namespace velmor
