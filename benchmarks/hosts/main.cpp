// How the host views grow from 10 hosts to 100, each host a catalog of some two hundred things:
// filling the jump palette and the workspace tree host by host, one host's change in each and in
// the host list, a keystroke in the palette over 2,000 rows and then 20,000, and which sections the
// inbox shows. A view that costs what changed grows with the hosts only where it must: a fill by
// about ten, a single host's change hardly at all.

#include "VelmorKit/Hosts/HostsViewModel.h"
#include "VelmorKit/Hosts/InboxViewModel.h"
#include "VelmorKit/Hosts/JumpPaletteViewModel.h"
#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"
#include "harness/figures.h"

#include <fmt/core.h>

#include <cstdlib>

using namespace velmor;

namespace {

constexpr int sessionsPerHost = 4;
constexpr int workspacesPerHost = 50;
constexpr int panesPerTab = 2;
constexpr int panesPerAttention = 10;
constexpr std::size_t pictureBytes = 262'144;

Bytes hostKey(int host) {
    Bytes key(33, 0x02);
    key[1] = static_cast<std::uint8_t>(host);
    key[2] = static_cast<std::uint8_t>(host >> 8);
    return key;
}

/// One host's catalog: sessions, workspaces with a tab each, and two panes a tab. Pane `changed`
/// works while the others idle, so that two catalogs of a host can differ in one pane.
CatalogSnapshot catalog(int host, int changed) {
    CatalogSnapshot snapshot;
    for (int i = 0; i < sessionsPerHost; ++i)
        snapshot.sessions.push_back({fmt::format("s{}", i), fmt::format("session {}", i)});
    for (int i = 0; i < workspacesPerHost; ++i) {
        snapshot.workspaces.push_back(
            {fmt::format("w{}", i), fmt::format("s{}", i % sessionsPerHost),
             fmt::format("/src/project-{}", i), fmt::format("Project {} of {}", i, host)});
        snapshot.tabs.push_back({fmt::format("t{}", i), fmt::format("w{}", i), "shell"});
    }
    for (int i = 0; i < workspacesPerHost * panesPerTab; ++i) {
        const std::string id = fmt::format("p{}", i);
        snapshot.panes.push_back(
            {.paneId = id,
             .tabId = fmt::format("t{}", i / panesPerTab),
             .epoch = 1,
             .title = fmt::format("{} agent {}", i % 3 == 0 ? "Fix" : "review", (i * 7919) % 1000),
             .engine = i % 4 == 0 ? "" : "codex",
             .ambient = i == changed ? AmbientState::working : AmbientState::idle,
             .lastAssistantMessageAtUnixMs = static_cast<std::uint64_t>((i * 104729) % 100000)});
        if (i % panesPerAttention == 0)
            snapshot.attention.push_back({.paneId = id, .kind = AttentionKind::done});
    }
    return snapshot;
}

std::vector<CatalogSnapshot> catalogs(int hostCount) {
    std::vector<CatalogSnapshot> all;
    for (int host = 0; host < hostCount; ++host)
        all.push_back(catalog(host, 0));
    return all;
}

void apply(JumpPaletteViewModel& palette, int host, const CatalogSnapshot& snapshot) {
    palette.apply(hostKey(host), fmt::format("host {}", host), HostPresence::connected,
                  snapshot.attention, snapshot.sessions, snapshot.workspaces, snapshot.tabs,
                  snapshot.panes);
}

void apply(WorkspaceTreeViewModel& tree, int host, const CatalogSnapshot& snapshot) {
    tree.apply(hostKey(host), snapshot.sessions, snapshot.workspaces, snapshot.tabs, snapshot.panes,
               snapshot.attention, {}, {}, false);
}

/// Every host applied one after another to a new view.
template <class View>
bench::Case filling(int hostCount) {
    return [hostCount](benchmark::State& state) {
        const auto all = catalogs(hostCount);
        for (auto _ : state) {
            View view;
            for (int host = 0; host < hostCount; ++host)
                apply(view, host, all[static_cast<std::size_t>(host)]);
            benchmark::DoNotOptimize(view);
        }
    };
}

/// The first host's catalog changing in one pane, back and forth, among the others.
template <class View>
bench::Case changingOne(int hostCount) {
    return [hostCount](benchmark::State& state) {
        const auto all = catalogs(hostCount);
        const CatalogSnapshot changes[] = {catalog(0, 1), catalog(0, 0)};
        View view;
        for (int host = 0; host < hostCount; ++host)
            apply(view, host, all[static_cast<std::size_t>(host)]);
        std::size_t turn = 0;
        for (auto _ : state)
            apply(view, 0, changes[turn++ % 2]);
    };
}

/// A query typed, letter by letter and then away, over every host's rows.
bench::Case typing(int hostCount) {
    return [hostCount](benchmark::State& state) {
        JumpPaletteViewModel palette;
        const auto all = catalogs(hostCount);
        for (int host = 0; host < hostCount; ++host)
            apply(palette, host, all[static_cast<std::size_t>(host)]);
        palette.open();
        const std::string queries[] = {"r", "re", "rev", "revi", "e", ""};
        std::size_t turn = 0;
        for (auto _ : state) {
            palette.setQuery(queries[turn++ % std::size(queries)]);
            if (palette.results.value().empty())
                std::abort();
        }
    };
}

/// Paired hosts in memory, each offering a picture of the largest size.
class PicturedStore final : public PairedHostStoring {
public:
    explicit PicturedStore(int hostCount) {
        for (int host = 0; host < hostCount; ++host) {
            hosts.push_back({.hostIdentityPublicKey = hostKey(host),
                             .hostFingerprint = fmt::format("FP-{}", host),
                             .deviceId = Bytes(16, 0xD0),
                             .verifiedHostname = fmt::format("host-{}", host),
                             .machine = MachineFacts{.modelName = "Mac Studio",
                                                     .kind = HostKind::desktop,
                                                     .imageSha256 = Bytes(32, 0x5A)}});
        }
    }

    SystemResult<std::vector<PairedHost>> load() override { return hosts; }
    SystemResult<> save(const std::vector<PairedHost>& saved) override {
        hosts = saved;
        return {};
    }
    std::optional<Bytes> picture(std::string_view hostId) const override {
        Bytes png(pictureBytes, 0x89);
        std::copy(hostId.begin(), hostId.end(), png.begin());
        return png;
    }

private:
    std::vector<PairedHost> hosts;
};

/// One host's presence coming and going in the host list.
bench::Case presence(int hostCount) {
    return [hostCount](benchmark::State& state) {
        PicturedStore store(hostCount);
        HostsViewModel hosts(store, [] { return Date(); });
        for (int host = 0; host < hostCount; ++host)
            hosts.updatePresence(HostPresence::connected, hostKey(host));
        const HostPresence turns[] = {HostPresence::connecting, HostPresence::connected};
        std::size_t turn = 0;
        for (auto _ : state)
            hosts.updatePresence(turns[turn++ % 2], hostKey(0));
    };
}

/// The inbox's sections, read over every host, with the host list's rows to name them.
bench::Case sections(int hostCount) {
    return [hostCount](benchmark::State& state) {
        PicturedStore store(hostCount);
        HostsViewModel hosts(store, [] { return Date(); });
        UserDefaults defaults;
        InboxViewModel inbox([&] { return hosts.rows.value(); }, defaults);
        const auto all = catalogs(hostCount);
        for (int host = 0; host < hostCount; ++host) {
            const CatalogSnapshot& snapshot = all[static_cast<std::size_t>(host)];
            inbox.apply(hostKey(host), snapshot.attention, snapshot.sessions, snapshot.workspaces,
                        snapshot.tabs, snapshot.panes);
        }
        for (auto _ : state) {
            if (inbox.sections(false, false, false).size() != 1)
                std::abort();
        }
    };
}

} // namespace

int main() {
    using Palette = JumpPaletteViewModel;
    using Tree = WorkspaceTreeViewModel;
    const auto times = bench::medians({
        {"palette/fill/10", filling<Palette>(10)},
        {"palette/fill/100", filling<Palette>(100)},
        {"palette/change/10", changingOne<Palette>(10)},
        {"palette/change/100", changingOne<Palette>(100)},
        {"palette/keystroke/10", typing(10)},
        {"palette/keystroke/100", typing(100)},
        {"tree/fill/10", filling<Tree>(10)},
        {"tree/fill/100", filling<Tree>(100)},
        {"tree/change/10", changingOne<Tree>(10)},
        {"tree/change/100", changingOne<Tree>(100)},
        {"hosts/presence/10", presence(10)},
        {"hosts/presence/100", presence(100)},
        {"inbox/sections/10", sections(10)},
        {"inbox/sections/100", sections(100)},
    });
    const auto growth = [&](const std::string& name) {
        return times.at(name + "/100") / times.at(name + "/10");
    };
    // Each apply publishes the palette's results whole, a shared handle a row, so filling it grows
    // a little faster than the hosts; the rows of a hundred hosts no longer fit the caches, which a
    // keystroke's one pass over them then feels.
    bench::reportAtMost("palette_fill_growth", growth("palette/fill"), 30);
    bench::reportAtMost("palette_host_change_growth", growth("palette/change"), 5);
    bench::reportAtMost("palette_keystroke_growth", growth("palette/keystroke"), 25);
    bench::reportAtMost("tree_fill_growth", growth("tree/fill"), 18);
    bench::reportAtMost("tree_host_change_growth", growth("tree/change"), 2);
    // The host list is one list of small rows, copied whole when one of them changes.
    bench::reportAtMost("hosts_presence_growth", growth("hosts/presence"), 12);
    // Reading the sections looks at every host in view once.
    bench::reportAtMost("inbox_sections_growth", growth("inbox/sections"), 15);
}
