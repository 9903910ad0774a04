// How the cost of one catalog snapshot, through the store, the workspace tree, the inbox, the
// jump palette and the first-run card, grows with the host's panes: for an honest host, and for one
// that repeats its ids and names parents it never lists.

#include "VelmorKit/Hosts/CatalogStore.h"
#include "VelmorKit/Hosts/InboxViewModel.h"
#include "VelmorKit/Hosts/JumpPaletteViewModel.h"
#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"
#include "VelmorKit/Onboarding/FirstPaneCard.h"
#include "harness/figures.h"

#include <fmt/core.h>

#include <cstdlib>

using namespace velmor;

namespace {

constexpr int panesPerTab = 2;
constexpr int tabsPerWorkspace = 2;
constexpr int workspacesPerSession = 5;
constexpr int panesPerAttention = 10;
constexpr int panesPerRepeat = 50;

/// A host's catalog of that many panes, with sessions, workspaces and tabs in proportion. Pane
/// `changed` is working rather than idle, so that two snapshots can differ in one pane.
CatalogSnapshot catalog(int paneCount, int changed) {
    CatalogSnapshot snapshot{.snapshotSeq = static_cast<std::uint64_t>(changed) + 1,
                             .host = Host{.peer = Peer{.verifiedHostname = "studio"}}};
    const int tabs = paneCount / panesPerTab;
    const int workspaces = tabs / tabsPerWorkspace;
    const int sessions = workspaces / workspacesPerSession;
    for (int i = 0; i < sessions; ++i)
        snapshot.sessions.push_back({fmt::format("s{}", i), fmt::format("session {}", i)});
    for (int i = 0; i < workspaces; ++i) {
        snapshot.workspaces.push_back({fmt::format("w{}", i), fmt::format("s{}", i % sessions),
                                       fmt::format("/src/project-{}", i),
                                       fmt::format("Project {}", i)});
    }
    for (int i = 0; i < tabs; ++i) {
        snapshot.tabs.push_back(
            {fmt::format("t{}", i), fmt::format("w{}", i % workspaces), fmt::format("tab {}", i)});
    }
    for (int i = 0; i < paneCount; ++i) {
        const std::string id = fmt::format("p{}", i);
        snapshot.panes.push_back(
            {.paneId = id,
             .tabId = fmt::format("t{}", i % tabs),
             .epoch = 1,
             .title =
                 fmt::format("{} agent {}", i % 3 == 0 ? "Fix" : "review", (i * 7919) % paneCount),
             .engine = i % 4 == 0 ? "" : "codex",
             .ambient = i == changed ? AmbientState::working : AmbientState::idle,
             .lastAssistantMessageAtUnixMs = static_cast<std::uint64_t>((i * 104729) % 100000)});
        if (i % panesPerAttention == 0) {
            snapshot.attention.push_back({.paneId = id,
                                          .kind = AttentionKind::needsYou,
                                          .summary = "run the tests",
                                          .atUnixMs = static_cast<std::uint64_t>(i)});
        }
    }
    return snapshot;
}

/// A host's catalog of that size that repeats itself: one session, workspace, tab and pane that an
/// honest host lists once, each listed once for every `panesPerRepeat` panes, the pane a tombstone
/// that needs the user; behind them as many sessions without a workspace, and workspaces of
/// sessions that are not listed. No live pane is left for the first-run card to find.
CatalogSnapshot repeating(int paneCount) {
    CatalogSnapshot snapshot{.snapshotSeq = 1,
                             .host = Host{.peer = Peer{.verifiedHostname = "studio"}}};
    for (int i = 0; i < paneCount; ++i) {
        snapshot.sessions.push_back({fmt::format("s{}", i), fmt::format("session {}", i)});
        snapshot.workspaces.push_back({fmt::format("w{}", i), fmt::format("gone{}", i),
                                       fmt::format("/src/project-{}", i),
                                       fmt::format("Project {}", i)});
    }
    for (int i = 0; i < paneCount / panesPerRepeat; ++i) {
        snapshot.sessions.push_back({"s", "main"});
        snapshot.workspaces.push_back({"w", "s", "/src/app", "app"});
        snapshot.tabs.push_back({"t", "w", "one"});
        snapshot.panes.push_back({.paneId = "p",
                                  .tabId = "t",
                                  .epoch = 1,
                                  .title = "agent",
                                  .engine = "codex",
                                  .exit = PaneExit{1}});
        snapshot.attention.push_back({.paneId = "p", .kind = AttentionKind::needsYou});
    }
    return snapshot;
}

/// The phone's views of one host, fed from its catalog store as the phone client feeds them.
struct Views {
    void apply(const CatalogSnapshot& snapshot) {
        store.apply(snapshot);
        tree.apply(host, store.sessions.value(), store.workspaces.value(), store.tabs.value(),
                   store.panes.value(), store.attention.value(), {}, {}, store.tamloStale.value());
        inbox.apply(host, store.attention.value(), store.sessions.value(), store.workspaces.value(),
                    store.tabs.value(), store.panes.value());
        palette.apply(host, "studio", HostPresence::connected, store.attention.value(),
                      store.sessions.value(), store.workspaces.value(), store.tabs.value(),
                      store.panes.value());
    }

    const Bytes host{1, 2, 3};
    CatalogStore store;
    WorkspaceTreeViewModel tree;
    UserDefaults defaults;
    const std::vector<HostsRow> rows{{.deviceId = host, .verifiedHostname = "studio"}};
    InboxViewModel inbox{[this] { return rows; }, defaults};
    JumpPaletteViewModel palette;
};

bench::Case applying(int paneCount) {
    return [paneCount](benchmark::State& state) {
        const CatalogSnapshot snapshots[] = {catalog(paneCount, 0), catalog(paneCount, 1)};
        Views views;
        std::size_t turn = 0;
        for (auto _ : state) {
            views.apply(snapshots[turn++ % 2]);
            const auto cards = views.inbox.cards();
            const auto running = views.inbox.runningRows();
            if (cards.empty() || running.empty() || views.palette.results.value().empty())
                std::abort();
        }
    };
}

/// The same views and the first-run card, for the host that repeats itself.
bench::Case applyingRepeats(int paneCount) {
    return [paneCount](benchmark::State& state) {
        const CatalogSnapshot snapshot = repeating(paneCount);
        Views views;
        for (auto _ : state) {
            // Cleared, so that the store takes the whole snapshot in each turn.
            views.store.clear();
            views.apply(snapshot);
            const auto card = FirstPaneCard::derive({views.host, "Studio", "studio"}, snapshot);
            const auto cards = views.inbox.cards();
            if (cards.empty() || views.tree.hosts.value().empty() ||
                views.palette.results.value().empty() ||
                !holds<FirstPaneCard::Step::StartFirstAgent>(card.step))
                std::abort();
        }
    };
}

} // namespace

int main() {
    const auto times = bench::medians({{"small", applying(200)},
                                       {"large", applying(2000)},
                                       {"repeats/small", applyingRepeats(200)},
                                       {"repeats/large", applyingRepeats(2000)}});
    bench::reportAtMost("catalog_apply_growth", times.at("large") / times.at("small"), 15);
    bench::reportAtMost("catalog_repeats_growth",
                        times.at("repeats/large") / times.at("repeats/small"), 15);
}
