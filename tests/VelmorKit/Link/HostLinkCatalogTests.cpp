// What a host's catalog becomes on the phone when it comes over the link, with the views fed from
// the link's snapshots as the phone client feeds them.

#include "LinkFixture.h"

#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using testing::LinkFixture;
using testing::pairedHost;

/// A connected link whose snapshots go into the workspace tree.
struct LinkIntoTree : LinkFixture {
    LinkIntoTree() {
        callbacks.onSnapshot = [this](const CatalogSnapshot& snapshot) {
            tree.apply(hostKey, snapshot.sessions, snapshot.workspaces, snapshot.tabs,
                       snapshot.panes, snapshot.attention, {}, {}, snapshot.tamloStale);
        };
        make();
        link->setForeground(true);
        link->start();
        reportPath(true);
        advertise(1);
    }

    const Bytes hostKey = pairedHost().hostIdentityPublicKey;
    WorkspaceTreeViewModel tree;
};

TEST(HostLinkCatalog, ARepeatedIdAddsNothingToTheTree) {
    constexpr int copies = 12;
    CatalogSnapshot snapshot{.snapshotSeq = 1};
    for (int i = 0; i < copies; ++i) {
        snapshot.sessions.push_back({"s", "main"});
        snapshot.workspaces.push_back({"w", "s", "/src/app", "app"});
        snapshot.tabs.push_back({"t", "w", "one"});
        snapshot.panes.push_back({.paneId = "p", .tabId = "t", .epoch = 1, .engine = "codex"});
    }
    // The tab is claimed by a second workspace as well, which must not show its pane.
    snapshot.workspaces.push_back({"w2", "s", "/src/web", "web"});
    snapshot.tabs.push_back({"t", "w2", "two"});

    LinkIntoTree phone;
    phone.host.writeToSession(snapshot);
    phone.pump();

    ASSERT_EQ(phone.tree.hosts.value().size(), 1u);
    const auto& sessions = phone.tree.hosts.value()[0]->sessions;
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].workspaces.size(), 2u);
    const auto& app = sessions[0].workspaces[0];
    ASSERT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(app.tabs[0].name, "one");
    EXPECT_EQ(app.tabs[0].panes.size(), 1u);
    EXPECT_EQ(sessions[0].workspaces[1].workspaceId, "w2");
    EXPECT_TRUE(sessions[0].workspaces[1].tabs.empty());
}

} // namespace
} // namespace velmor
