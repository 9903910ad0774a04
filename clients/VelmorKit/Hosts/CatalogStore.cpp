#include "VelmorKit/Hosts/CatalogStore.h"

#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {

// A QProperty stores an equal value without telling anyone, which is the whole notification rule.

void CatalogStore::apply(const CatalogSnapshot& snapshot) {
    const UpdateGroup group;
    snapshotSeq = snapshot.snapshotSeq;
    host = snapshot.host;
    tamlo = snapshot.tamlo;
    tamloStale = snapshot.tamloStale;
    engines = snapshot.engines;
    sessions = snapshot.sessions;
    workspaces = snapshot.workspaces;
    tabs = snapshot.tabs;
    panes = snapshot.panes;
    attention = snapshot.attention;
}

void CatalogStore::clear() {
    const UpdateGroup group;
    snapshotSeq = std::nullopt;
    host = std::nullopt;
    tamlo = std::nullopt;
    tamloStale = false;
    engines = std::vector<Engine>();
    sessions = std::vector<Session>();
    workspaces = std::vector<Workspace>();
    tabs = std::vector<Tab>();
    panes = std::vector<Pane>();
    attention = std::vector<Attention>();
}

} // namespace velmor
