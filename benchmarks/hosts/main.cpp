// How the host views grow from 10 hosts to 100, each host a catalog of some two hundred things:
// filling the jump palette and the workspace tree host by host, one host's change in each (and in
// the palette while it is shown) and in the host list, a keystroke in the palette over 2,000 rows
// and then 20,000, and which sections the inbox shows. A view that costs what changed grows with
// the hosts only where it must: a fill by about ten, a single host's change hardly at all.

#include "VelmorKit/Hosts/HostsViewModel.h"
#include "VelmorKit/Hosts/InboxViewModel.h"
#include "VelmorKit/Hosts/JumpPaletteViewModel.h"
#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"
#include "VelmorPlatform/Text.h"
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

std::size_t shown(const JumpPaletteViewModel& palette) {
    return palette.results.value().size() + palette.groups.value().size();
}

std::size_t shown(const WorkspaceTreeViewModel& tree) {
    return tree.hosts.value().size();
}

/// Every host applied one after another to a new view, which is then read once.
template <class View>
bench::Case filling(int hostCount) {
    return [hostCount](benchmark::State& state) {
        const auto all = catalogs(hostCount);
        for (auto _ : state) {
            View view;
            for (int host = 0; host < hostCount; ++host)
                apply(view, host, all[static_cast<std::size_t>(host)]);
            benchmark::DoNotOptimize(shown(view));
        }
    };
}

/// The first host's catalog changing in one pane, back and forth, among the others; read after
/// each change when the view is shown.
template <class View>
bench::Case changingOne(int hostCount, bool isShown = false) {
    return [hostCount, isShown](benchmark::State& state) {
        const auto all = catalogs(hostCount);
        const CatalogSnapshot changes[] = {catalog(0, 1), catalog(0, 0)};
        View view;
        for (int host = 0; host < hostCount; ++host)
            apply(view, host, all[static_cast<std::size_t>(host)]);
        std::size_t turn = 0;
        for (auto _ : state) {
            apply(view, 0, changes[turn++ % 2]);
            if (isShown)
                benchmark::DoNotOptimize(shown(view));
        }
    };
}

const std::string queries[] = {"r", "re", "rev", "revi", "e", ""};

/// A query typed, letter by letter and then away, over every host's rows.
bench::Case typing(int hostCount) {
    return [hostCount](benchmark::State& state) {
        JumpPaletteViewModel palette;
        const auto all = catalogs(hostCount);
        for (int host = 0; host < hostCount; ++host)
            apply(palette, host, all[static_cast<std::size_t>(host)]);
        palette.open();
        std::size_t turn = 0;
        for (auto _ : state) {
            palette.setQuery(queries[turn++ % std::size(queries)]);
            if (palette.results.value().empty())
                std::abort();
        }
    };
}

/// The least that a keystroke must do: the same queries looked for in every row's title, folded
/// beforehand, keeping the rows found.
bench::Case searching(int hostCount) {
    return [hostCount](benchmark::State& state) {
        JumpPaletteViewModel palette;
        const auto all = catalogs(hostCount);
        for (int host = 0; host < hostCount; ++host)
            apply(palette, host, all[static_cast<std::size_t>(host)]);
        std::vector<std::string> folded;
        for (const auto& row : palette.results.value())
            folded.push_back(Text::caseFolded(row->title));
        std::vector<const std::string*> found;
        std::size_t turn = 0;
        for (auto _ : state) {
            const std::string& query = queries[turn++ % std::size(queries)];
            found.clear();
            for (const std::string& title : folded) {
                if (title.find(query) != std::string::npos)
                    found.push_back(&title);
            }
            benchmark::DoNotOptimize(found.data());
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
        {"palette/shown-change/10", changingOne<Palette>(10, true)},
        {"palette/shown-change/100", changingOne<Palette>(100, true)},
        {"palette/keystroke/10", typing(10)},
        {"palette/keystroke/100", typing(100)},
        {"palette/search/100", searching(100)},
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
    // A change of the palette's hosts costs those hosts' rows; their rows are merged into the
    // results only when these are read, so filling it grows with the hosts. Once shown, each change
    // also moves every other host's row handle into the new results.
    bench::reportAtMost("palette_fill_growth", growth("palette/fill"), 15);
    bench::reportAtMost("palette_host_change_growth", growth("palette/change"), 2);
    bench::reportAtMost("palette_shown_change_growth", growth("palette/shown-change"), 5);
    // The rows of a hundred hosts no longer fit the caches, which a keystroke's one pass over them
    // feels; so a keystroke over 20,000 rows is also held against the least it must do, a search
    // of every title folded beforehand. Handing each row found to the results and to its group
    // costs a few times that; folding every title again and copying and sorting the rows found
    // costs some seventy times.
    bench::reportAtMost("palette_keystroke_growth", growth("palette/keystroke"), 25);
    bench::reportAtMost("palette_keystroke_over_search",
                        times.at("palette/keystroke/100") / times.at("palette/search/100"), 7);
    bench::reportAtMost("tree_fill_growth", growth("tree/fill"), 14);
    bench::reportAtMost("tree_host_change_growth", growth("tree/change"), 2);
    // The host list is one list of small rows, copied whole when one of them changes.
    bench::reportAtMost("hosts_presence_growth", growth("hosts/presence"), 12);
    // Reading the sections looks at every host in view once.
    bench::reportAtMost("inbox_sections_growth", growth("inbox/sections"), 15);
}
