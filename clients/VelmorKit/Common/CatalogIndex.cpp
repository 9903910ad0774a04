#include "VelmorKit/Common/CatalogIndex.h"

#include "VelmorKit/Common/FirstOfEach.h"

#include <functional>
#include <unordered_set>

namespace velmor {
namespace {

template <class Level, class Record, class Id, class Parent>
Level indexed(const std::vector<Record>& records, Id id, Parent parent) {
    Level level;
    level.byId.reserve(records.size());
    for (const Record& record : records) {
        if (level.byId.try_emplace(std::invoke(id, record), &record).second)
            level.byParent[std::invoke(parent, record)].push_back(&record);
    }
    return level;
}

template <class Record>
const std::vector<const Record*>&
children(const std::unordered_map<std::string_view, std::vector<const Record*>>& byParent,
         std::string_view parentId) {
    static const std::vector<const Record*> none;
    const auto group = byParent.find(parentId);
    return group == byParent.end() ? none : group->second;
}

} // namespace

CatalogIndex::CatalogIndex(const std::vector<Session>& sessions,
                           const std::vector<Workspace>& workspaces, const std::vector<Tab>& tabs,
                           const std::vector<Pane>& panes)
    : workspaces_(
          indexed<Level<Workspace>>(workspaces, &Workspace::workspaceId, &Workspace::sessionId)),
      tabs_(indexed<Level<Tab>>(tabs, &Tab::tabId, &Tab::workspaceId)),
      panes_(indexed<Level<Pane>>(panes, &Pane::paneId, &Pane::tabId)) {
    std::unordered_set<std::string_view> seen(sessions.size());
    for (const Session& session : sessions) {
        if (seen.insert(session.sessionId).second)
            sessions_.push_back(&session);
    }
}

const std::vector<const Workspace*>& CatalogIndex::workspacesOf(std::string_view sessionId) const {
    return children(workspaces_.byParent, sessionId);
}

const std::vector<const Tab*>& CatalogIndex::tabsOf(std::string_view workspaceId) const {
    return children(tabs_.byParent, workspaceId);
}

const std::vector<const Pane*>& CatalogIndex::panesOf(std::string_view tabId) const {
    return children(panes_.byParent, tabId);
}

const Workspace* CatalogIndex::workspace(std::string_view workspaceId) const {
    return found(workspaces_.byId, workspaceId);
}

const Tab* CatalogIndex::tab(std::string_view tabId) const {
    return found(tabs_.byId, tabId);
}

} // namespace velmor
