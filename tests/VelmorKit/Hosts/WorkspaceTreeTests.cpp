#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"

#include "VelmorCoreFFI/Functions.h"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

const Bytes hostA{0xA};
const Bytes hostB{0xB};

Pane pane(std::string id, std::string tab, AmbientState ambient = AmbientState::idle,
          std::string engine = "codex") {
    return {.paneId = std::move(id),
            .tabId = std::move(tab),
            .epoch = 1,
            .title = "work",
            .engine = std::move(engine),
            .ambient = ambient};
}

Attention attention(std::string pane, AttentionKind kind) {
    return {.paneId = std::move(pane), .kind = kind};
}

void applyOne(WorkspaceTreeViewModel& tree, const Bytes& host, std::vector<Pane> panes,
              std::vector<Attention> items = {}, WorkspaceTreeViewModel::ChatSummaries chats = {},
              WorkspaceTreeViewModel::RepoStatuses repos = {}) {
    tree.apply(host, {{"s1", "main"}},
               {{"w1", "s1", "/src/app", "app"}, {"orphan", "nowhere", "/x", "lost"}},
               {{"t1", "w1", "one"}, {"t2", "w1", "two"}}, std::move(panes), std::move(items),
               std::move(chats), std::move(repos), false);
}

/// The snapshot as the phone reads it from a host's frame.
CatalogSnapshot received(const CatalogSnapshot& snapshot) {
    return std::get<CatalogSnapshot>(decodeFrame(encodeFrame({1, snapshot})).body);
}

/// A host's tree by ids, each level's children in brackets: "s[w[t[p q]] w2]".
std::string outline(const WorkspaceTreeHost& host) {
    const auto bracketed = [](const std::string& id, const std::vector<std::string>& children) {
        return children.empty() ? id : fmt::format("{}[{}]", id, fmt::join(children, " "));
    };
    std::vector<std::string> sessions;
    for (const auto& session : host.sessions) {
        std::vector<std::string> workspaces;
        for (const auto& workspace : session.workspaces) {
            std::vector<std::string> tabs;
            for (const auto& tab : workspace.tabs) {
                std::vector<std::string> panes;
                for (const auto& pane : tab.panes)
                    panes.push_back(pane.paneId);
                tabs.push_back(bracketed(tab.tabId, panes));
            }
            workspaces.push_back(bracketed(workspace.workspaceId, tabs));
        }
        sessions.push_back(bracketed(session.sessionId, workspaces));
    }
    return fmt::format("{}", fmt::join(sessions, " "));
}

TEST(WorkspaceTree, ShowsEachRecordOfAHostThatRepeatsItsIdsOnceUnderItsFirstParent) {
    const auto times = [](int count, const auto& record) {
        return std::vector<std::decay_t<decltype(record)>>(count, record);
    };
    const Session s{"s", "main"};
    const Workspace w{"w", "s", "/src/app", "app"};
    const Tab t{"t", "w", "one"};
    const Pane p = pane("p", "t");
    struct Case {
        std::string what;
        CatalogSnapshot snapshot;
        std::string tree;
    };
    const std::vector<Case> cases{
        {"each once",
         {.sessions = {s}, .workspaces = {w}, .tabs = {t}, .panes = {p}},
         "s[w[t[p]]]"},
        {"each three times",
         {.sessions = times(3, s),
          .workspaces = times(3, w),
          .tabs = times(3, t),
          .panes = times(3, p)},
         "s[w[t[p]]]"},
        {"a session twice, named apart",
         {.sessions = {s, {"s", "other"}}, .workspaces = {w}, .tabs = {t}, .panes = {p}},
         "s[w[t[p]]]"},
        {"a tab in two workspaces",
         {.sessions = {s},
          .workspaces = {w, {"w2", "s", "/src/web", "web"}},
          .tabs = {t, {"t", "w2", "two"}},
          .panes = {p}},
         "s[w[t[p]] w2]"},
        {"a workspace in two sessions",
         {.sessions = {s, {"s2", "second"}},
          .workspaces = {{"w", "s2", "/src/app", "app"}, w},
          .tabs = {t},
          .panes = {p}},
         "s s2[w[t[p]]]"},
        {"a pane in two tabs, the later tab first",
         {.sessions = {s},
          .workspaces = {w},
          .tabs = {t, {"t2", "w", "two"}},
          .panes = {pane("p", "t2"), p}},
         "s[w[t t2[p]]]"},
        {"a workspace first under a session that is not listed",
         {.sessions = {s},
          .workspaces = {{"w", "gone", "/src/app", "app"}, w},
          .tabs = {t},
          .panes = {p}},
         "s"},
    };
    for (const auto& c : cases) {
        const auto snapshot = received(c.snapshot);
        WorkspaceTreeViewModel tree;
        tree.apply(hostA, snapshot.sessions, snapshot.workspaces, snapshot.tabs, snapshot.panes,
                   snapshot.attention, {}, {}, snapshot.tamloStale);
        EXPECT_EQ(outline(*tree.hosts.value().at(0)), c.tree) << c.what;
        EXPECT_EQ(tree.hosts.value()[0]->sessions.at(0).name, "main") << c.what;
    }
}

TEST(WorkspaceTree, BuildsInListOrderAndRollsUpTheLoudestState) {
    WorkspaceTreeViewModel tree;
    applyOne(tree, hostA,
             {pane("p1", "t1", AmbientState::idle), pane("p2", "t1", AmbientState::working),
              pane("p3", "t1", AmbientState::blocked, ""), pane("p4", "t2", AmbientState::done),
              pane("lost", "nowhere")},
             {attention("p4", AttentionKind::done), attention("p4", AttentionKind::needsYou),
              attention("p1", AttentionKind::unspecified),
              attention("p1", AttentionKind::needsYou)},
             {{"p1", {"gpt", 10}}, {"p3", {"gpt", 20}}},
             {{"w1", {.workspaceId = "w1", .isRepo = true, .branch = "main", .ahead = 2}}});

    ASSERT_EQ(tree.hosts.value().size(), 1u);
    const auto& session = tree.hosts.value()[0]->sessions.at(0);
    ASSERT_EQ(session.workspaces.size(), 1u) << "a workspace of no session is left out";
    const auto& workspace = session.workspaces[0];
    EXPECT_EQ(workspace.repoBadge, (RepoBadge{.branch = "main", .ahead = 2}));
    const auto& one = workspace.tabs.at(0);
    const auto& two = workspace.tabs.at(1);
    EXPECT_EQ(one.ambient, AmbientState::blocked);
    EXPECT_TRUE(one.hasNeedsYou);
    EXPECT_EQ(two.ambient, AmbientState::done);
    EXPECT_FALSE(two.hasNeedsYou) << "the first done item of a pane wins over a later needs-you";
    EXPECT_EQ(two.panes[0].dotColor(), VelmorSemanticColor::muted);
    EXPECT_EQ(session.ambient, AmbientState::blocked);
    EXPECT_TRUE(session.hasNeedsYou);

    const auto& p1 = one.panes[0];
    EXPECT_EQ(p1.attentionKind, AttentionKind::needsYou);
    EXPECT_EQ(p1.chat, (WorkspaceTreeChatSummary{"gpt", 10}));
    EXPECT_EQ(p1.dotColor(), VelmorSemanticColor::ember);
    EXPECT_EQ(p1.spokenLabel(true), "codex, work, idle, needs you");
    const auto& terminal = one.panes[2];
    EXPECT_FALSE(terminal.chat) << "a plain terminal never has a chat";
    EXPECT_EQ(terminal.spokenLabel(false), "Terminal, blocked");

    EXPECT_EQ(workspace.tab(std::string("stale"))->tabId, "t1");
    EXPECT_EQ(workspace.tab(std::string("t2"))->tabId, "t2");
    EXPECT_EQ(workspace.tabHolding("p4")->tabId, "t2");
    EXPECT_EQ(tree.workspace(hostA, "w1"), &workspace);
    EXPECT_EQ(tree.workspace(hostA, "orphan"), nullptr);
}

TEST(WorkspaceTree, TitlesAndStates) {
    const std::tuple<std::string, std::string> titles[] = {
        {"   ", "Untitled pane"}, {"\n", "Untitled pane"}, {" x ", " x "}};
    for (const auto& [title, shown] : titles) {
        WorkspaceTreeViewModel tree;
        auto blank = pane("p", "t1");
        blank.title = title;
        applyOne(tree, hostA, {blank});
        EXPECT_EQ(tree.hosts.value()[0]->sessions[0].workspaces[0].tabs[0].panes[0].title, shown);
    }
    EXPECT_EQ(WorkspaceTreeViewModel::loudest({}), AmbientState::unspecified);
    EXPECT_EQ(WorkspaceTreeViewModel::loudest(
                  {AmbientState::idle, AmbientState::done, AmbientState::unspecified}),
              AmbientState::done);
    EXPECT_EQ(presentationColor(AmbientState::done), VelmorSemanticColor::green);
    EXPECT_EQ(presentationColor(AmbientState::blocked), VelmorSemanticColor::ember);
    EXPECT_EQ(repoFact(RepoStatusReply{.isRepo = false}), RepoFact::notARepository);
    EXPECT_EQ(repoFact(std::nullopt), RepoFact::unreported);
    EXPECT_EQ(WorkspaceDetailSubtitle::of("", "/src"), "/src");
    EXPECT_EQ(WorkspaceDetailSubtitle::of("mini", "/src"), "mini · /src");
}

TEST(WorkspaceTree, KeepsHostOrderAndForgetsARemovedHost) {
    WorkspaceTreeViewModel tree;
    applyOne(tree, hostA, {});
    tree.apply(hostB, {}, {}, {}, {}, {}, {}, {}, true);
    applyOne(tree, hostA, {pane("p1", "t1")});
    tree.hostFilter = hostA;
    tree.selectedTabIds = {{{hostA, "w1"}, "t2"}, {{hostB, "w1"}, "t1"}};

    const auto& hosts = tree.hosts.value();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0]->deviceId, hostA);
    EXPECT_TRUE(hosts[1]->sessions.empty());
    EXPECT_TRUE(hosts[1]->tamloStale);
    EXPECT_EQ(tree.totals(1), (WorkspaceTreeTotals{1, 1}));
    EXPECT_EQ((WorkspaceTreeTotals{1, 3}.subtitle()), "1 host · 3 sessions");
    EXPECT_EQ((WorkspaceTreeTotals{0, 1}.subtitle()), "0 hosts · 1 session");
    const auto cards = tree.sessionCards({{hostB, "mini"}}, std::nullopt);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].hostname, "");
    EXPECT_TRUE(tree.sessionCards({}, hostB).empty());

    tree.removeHost(hostA);
    ASSERT_EQ(tree.hosts.value().size(), 1u);
    EXPECT_EQ(tree.hosts.value()[0]->deviceId, hostB);
    EXPECT_FALSE(tree.hostFilter.value());
    EXPECT_EQ(tree.selectedTabIds.value().size(), 1u);
}

TEST(WorkspaceTree, AHostsChangeRebuildsThatHostAloneAsAFullBuildWould) {
    const Bytes hostC{0xC};
    const auto feed = [&](WorkspaceTreeViewModel& tree, std::vector<AmbientState> states) {
        const Bytes hosts[] = {hostA, hostB, hostC};
        for (std::size_t index = 0; index < std::size(hosts); ++index)
            applyOne(tree, hosts[index], {pane("p1", "t1", states[index]), pane("p2", "t2")});
    };
    WorkspaceTreeViewModel tree;
    feed(tree, {AmbientState::idle, AmbientState::idle, AmbientState::idle});
    const auto before = tree.hosts.value();
    int told = 0;
    const auto watch = tree.hosts.addNotifier([&] { ++told; });

    applyOne(tree, hostB, {pane("p1", "t1", AmbientState::blocked), pane("p2", "t2")});
    EXPECT_EQ(told, 1);
    const auto& after = tree.hosts.value();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[0].isSame(before[0]) && after[2].isSame(before[2]))
        << "the other hosts keep their trees";
    EXPECT_EQ(after[1]->sessions[0].ambient, AmbientState::blocked);
    WorkspaceTreeViewModel fresh;
    feed(fresh, {AmbientState::idle, AmbientState::blocked, AmbientState::idle});
    EXPECT_EQ(after, fresh.hosts.value());

    // The same catalog again changes nothing, and tells no one.
    applyOne(tree, hostB, {pane("p1", "t1", AmbientState::blocked), pane("p2", "t2")});
    EXPECT_EQ(told, 1);
    tree.removeHost(hostB);
    EXPECT_EQ(told, 2);
    ASSERT_EQ(tree.hosts.value().size(), 2u);
    EXPECT_TRUE(tree.hosts.value()[1].isSame(before[2]));
}

} // namespace
} // namespace velmor::testing
