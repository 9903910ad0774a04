#include "VelmorKit/Agents/StartAgentViewModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::testing {
namespace {

CatalogSnapshot catalog(std::vector<std::string> engines, std::vector<std::string> panes = {}) {
    CatalogSnapshot snapshot;
    for (std::string& name : engines)
        snapshot.engines.push_back({.name = std::move(name)});
    for (std::string& paneId : panes)
        snapshot.panes.push_back({.paneId = std::move(paneId)});
    return snapshot;
}

WireFrame ack(std::uint64_t inReplyTo, std::string paneId, std::string workspaceId = {}) {
    return {.body = Ack{.inReplyTo = inReplyTo,
                        .workspaceId = std::move(workspaceId),
                        .paneId = std::move(paneId)}};
}

struct StartAgentFixture : ::testing::Test {
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> nextSequence = 40;
    StartAgentViewModel model{StartAgentTarget::WorkspaceId{"w1"}, [this](FrameBody body) {
                                  sent.push_back(std::move(body));
                                  return nextSequence;
                              }};
};

TEST_F(StartAgentFixture, OffersAnEngineListedTwiceOnce) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"claude", "codex"}, {"claude", "codex"}},
        {{"claude", "codex", "claude", "claude"}, {"claude", "codex"}},
    };
    for (const auto& [listed, offered] : cases) {
        model.apply(catalog(listed));
        std::vector<std::string> names;
        for (const Engine& engine : model.engines())
            names.push_back(engine.name);
        EXPECT_EQ(names, offered);
    }
}

TEST_F(StartAgentFixture, StartsOnlyEnginesOfTheCatalog) {
    model.start("claude", "hi");
    EXPECT_TRUE(sent.empty()) << "no catalog yet";

    model.apply(catalog({"claude", "codex"}));
    model.start("Claude", "hi");
    model.start("claude ", "hi");
    EXPECT_TRUE(sent.empty()) << "names match exactly";
    EXPECT_FALSE(model.isPending());

    model.start("codex", "  fix the build\n");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], FrameBody(StartAgent{.target = StartAgentTarget::WorkspaceId{"w1"},
                                            .engine = "codex",
                                            .firstPrompt = "  fix the build\n"}));
    EXPECT_TRUE(model.isPending());

    model.apply(catalog({"claude"}));
    model.start("codex", "again");
    EXPECT_EQ(sent.size(), 1u) << "an engine the latest catalog dropped";
}

TEST_F(StartAgentFixture, PublishesTheAcknowledgedPaneOnceTheCatalogListsIt) {
    model.apply(catalog({"claude"}));
    model.start("claude", "hi");
    model.apply(catalog({"claude"}, {"p9"}));
    model.receive(ack(40, "p9"));
    EXPECT_EQ(model.startedPaneId(), std::nullopt)
        << "a snapshot before the ack only lists engines";
    EXPECT_EQ(model.acknowledgedPaneId(), "p9");
    EXPECT_FALSE(model.isPending());

    model.apply(catalog({"claude"}, {"p1", "p90"}));
    EXPECT_EQ(model.startedPaneId(), std::nullopt) << "pane ids match exactly";
    model.apply(catalog({"claude"}, {"p1", "p9"}));
    EXPECT_EQ(model.startedPaneId(), "p9");
    EXPECT_EQ(model.acknowledgedPaneId(), std::nullopt);

    nextSequence = 41;
    model.start("claude", "next");
    model.apply(catalog({"claude"}, {"p1"}));
    EXPECT_EQ(model.startedPaneId(), "p9") << "kept until a later start's pane replaces it";
    model.receive(ack(41, "p10"));
    model.apply(catalog({"claude"}, {"p10"}));
    EXPECT_EQ(model.startedPaneId(), "p10");
}

TEST_F(StartAgentFixture, TakesOnlyTheAcknowledgementOfTheLatestStart) {
    model.apply(catalog({"claude"}));
    model.start("claude", "one");
    nextSequence = 41;
    model.start("claude", "two");
    EXPECT_EQ(sent.size(), 2u) << "a start doesn't wait for an earlier one";

    const WireFrame others[] = {
        ack(40, "p-old"),
        ack(42, "p-later"),
        {.body = ErrorFrame{.inReplyTo = 41}},
        ack(41, "p-elsewhere", "w2"),
    };
    for (const WireFrame& frame : others)
        model.receive(frame);
    EXPECT_TRUE(model.isPending()) << "errors, other requests and other workspaces change nothing";
    EXPECT_EQ(model.acknowledgedPaneId(), std::nullopt);

    model.receive(ack(41, "p2", "w1"));
    EXPECT_EQ(model.acknowledgedPaneId(), "p2");
    model.receive(ack(41, "p3"));
    EXPECT_EQ(model.acknowledgedPaneId(), "p2") << "a repeated ack is no longer pending";
}

TEST_F(StartAgentFixture, AnUnwrittenStartAwaitsNothing) {
    model.apply(catalog({"claude"}));
    model.start("claude", "one");
    nextSequence.reset();
    model.start("claude", "two");
    EXPECT_FALSE(model.isPending());
    model.receive(ack(40, "p1"));
    EXPECT_EQ(model.acknowledgedPaneId(), std::nullopt) << "the unwritten start replaced it";

    nextSequence = std::numeric_limits<std::uint64_t>::max();
    model.start("claude", "three");
    model.receive(ack(std::numeric_limits<std::uint64_t>::max(), "p3"));
    EXPECT_EQ(model.acknowledgedPaneId(), "p3");
}

TEST(StartAgentInTab, TakesAckOfAnyWorkspace) {
    std::vector<FrameBody> sent;
    StartAgentViewModel model{StartAgentTarget::TabId{"t1"}, [&](FrameBody body) {
                                  sent.push_back(std::move(body));
                                  return std::optional<std::uint64_t>{7};
                              }};
    model.apply(catalog({"codex"}));
    model.start("codex", "");
    EXPECT_EQ(std::get<StartAgent>(sent.at(0)).target,
              StartAgentTarget(StartAgentTarget::TabId{"t1"}));
    model.receive(ack(7, "p1", "w5"));
    EXPECT_EQ(model.acknowledgedPaneId(), "p1") << "a tab's workspace isn't known here";
}

TEST_F(StartAgentFixture, NotifiesOnlyChanges) {
    int engineChanges = 0, paneChanges = 0;
    const QPropertyNotifier engines(model.enginesProperty(), [&] { ++engineChanges; });
    const QPropertyNotifier pane(model.startedPaneIdProperty(), [&] { ++paneChanges; });
    model.apply(catalog({"claude"}));
    model.apply(catalog({"claude"}, {"p1"}));
    EXPECT_EQ(engineChanges, 1);
    model.start("claude", "hi");
    model.receive(ack(40, "p1"));
    model.apply(catalog({"claude"}, {"p1"}));
    model.apply(catalog({"claude"}, {"p1"}));
    EXPECT_EQ(paneChanges, 1);
}

} // namespace
} // namespace velmor::testing
