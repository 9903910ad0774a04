// How the cost of one catalog snapshot, through the store, the workspace tree, the inbox and the
// jump palette, grows with the host's panes.

#include "VelmorKit/Hosts/CatalogStore.h"
#include "VelmorKit/Hosts/InboxViewModel.h"
#include "VelmorKit/Hosts/JumpPaletteViewModel.h"
#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"
#include "harness/figures.h"

#include <fmt/core.h>

#include <cstdlib>

using namespace velmor;

namespace {

constexpr int panesPerTab = 2;
constexpr int tabsPerWorkspace = 2;
constexpr int workspacesPerSession = 5;
constexpr int panesPerAttention = 10;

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

bench::Case applying(int paneCount) {
    return [paneCount](benchmark::State& state) {
        const Bytes host{1, 2, 3};
        const CatalogSnapshot snapshots[] = {catalog(paneCount, 0), catalog(paneCount, 1)};
        CatalogStore store;
        WorkspaceTreeViewModel tree;
        UserDefaults defaults;
        const std::vector<HostsRow> rows{{.deviceId = host, .verifiedHostname = "studio"}};
        InboxViewModel inbox([&] { return rows; }, defaults);
        JumpPaletteViewModel palette;
        std::size_t turn = 0;
        for (auto _ : state) {
            store.apply(snapshots[turn++ % 2]);
            tree.apply(host, store.sessions.value(), store.workspaces.value(), store.tabs.value(),
                       store.panes.value(), store.attention.value(), {}, {},
                       store.tamloStale.value());
            inbox.apply(host, store.attention.value(), store.sessions.value(),
                        store.workspaces.value(), store.tabs.value(), store.panes.value());
            palette.apply(host, "studio", HostPresence::connected, store.attention.value(),
                          store.sessions.value(), store.workspaces.value(), store.tabs.value(),
                          store.panes.value());
            const auto cards = inbox.cards();
            const auto running = inbox.runningRows();
            if (cards.empty() || running.empty() || palette.results.value().empty())
                std::abort();
        }
    };
}

} // namespace

int main() {
    const auto times = bench::medians({{"small", applying(200)}, {"large", applying(2000)}});
    bench::reportAtMost("catalog_apply_growth", times.at("large") / times.at("small"), 15);
}
