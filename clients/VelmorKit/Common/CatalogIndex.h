#pragma once

#include "VelmorCoreFFI/Records.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor {

/// One host's sessions, workspaces, tabs and panes, indexed as the tree they describe. The first
/// record of an id stands for it and later records of that id are passed over, so that each record
/// appears at most once and a child hangs under the one parent its first record names. A host that
/// repeats ids can then neither multiply a level nor show a child under two parents, and building
/// or walking the index costs in proportion to the lists. Honest hosts repeat no id.
///
/// The index points into the lists, which must outlive it unchanged.
class CatalogIndex {
public:
    CatalogIndex(const std::vector<Session>& sessions, const std::vector<Workspace>& workspaces,
                 const std::vector<Tab>& tabs, const std::vector<Pane>& panes);

    /// The first session of each id, in list order.
    const std::vector<const Session*>& sessions() const { return sessions_; }

    /// The children that name this parent, in list order; none for a parent that nothing names.
    /// A child whose parent is not listed is under no parent that is walked.
    const std::vector<const Workspace*>& workspacesOf(std::string_view sessionId) const;
    const std::vector<const Tab*>& tabsOf(std::string_view workspaceId) const;
    const std::vector<const Pane*>& panesOf(std::string_view tabId) const;

    /// The record that stands for the id, whether or not its parent is listed; null for none.
    const Workspace* workspace(std::string_view workspaceId) const;
    const Tab* tab(std::string_view tabId) const;

private:
    /// The kept records of one level, by their own id and by their parent's.
    template <class Record>
    struct Level {
        std::unordered_map<std::string_view, const Record*> byId;
        std::unordered_map<std::string_view, std::vector<const Record*>> byParent;
    };

    std::vector<const Session*> sessions_;
    Level<Workspace> workspaces_;
    Level<Tab> tabs_;
    Level<Pane> panes_;
};

} // namespace velmor
