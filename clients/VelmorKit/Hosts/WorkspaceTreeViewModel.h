#pragma once

#include "VelmorKit/Common/Shared.h"
#include "VelmorKit/Hosts/WorkspaceTree.h"

#include <QProperty>

#include <map>
#include <unordered_map>

namespace velmor {

/// Everything the paired hosts run, as one tree: host, session, workspace, tab, pane. The caller
/// hands in each host's catalog lists, chat summaries and repository replies; a host's change
/// rebuilds that host's tree in the lists' own order, with nothing sorted, and every other host's
/// stays the same object. The first record of an id stands for it, so that a host's tree is never
/// larger than its catalog. Main thread only.
class WorkspaceTreeViewModel {
public:
    /// The key of a tab selection.
    struct TabSelection {
        Bytes deviceId;
        std::string workspaceId;

        auto operator<=>(const TabSelection&) const = default;
    };

    /// A host's tree as the model holds it: shared, and never changed once built.
    using HostRef = Shared<WorkspaceTreeHost>;

    using ChatSummaries = std::unordered_map<std::string, WorkspaceTreeChatSummary>;
    using RepoStatuses = std::unordered_map<std::string, RepoStatusReply>;

    /// Replaces the host's input whole. A host keeps the place of its first apply.
    void apply(const Bytes& deviceId, std::vector<Session> sessions,
               std::vector<Workspace> workspaces, std::vector<Tab> tabs, std::vector<Pane> panes,
               std::vector<Attention> attention, ChatSummaries chatSummaries,
               RepoStatuses repoStatuses, bool tamloStale);

    /// Forgets the host, its tab selections, and the host filter when it named the host.
    void removeHost(const Bytes& deviceId);

    const WorkspaceTreeWorkspace* workspace(const Bytes& deviceId,
                                            std::string_view workspaceId) const;

    /// One card a session, host by host. A host missing from `hostnames` is named "".
    std::vector<WorkspaceTreeSessionCard>
    sessionCards(const std::map<Bytes, std::string>& hostnames,
                 const std::optional<Bytes>& filter) const;

    /// The sessions of every host, whatever the filter.
    WorkspaceTreeTotals totals(std::int64_t pairedHosts) const;

    /// The loudest of the states; `unspecified` for none.
    static AmbientState loudest(const std::vector<AmbientState>& states);

    /// The tree, one host in the order of its first apply.
    QProperty<std::vector<HostRef>> hosts;
    /// The tab chosen in each workspace; written by the screens, kept across rebuilds.
    QProperty<std::map<TabSelection, std::string>> selectedTabIds;
    /// The host the screens are narrowed to; the model only clears it when that host goes.
    QProperty<std::optional<Bytes>> hostFilter;

private:
    struct Source {
        std::vector<Session> sessions;
        std::vector<Workspace> workspaces;
        std::vector<Tab> tabs;
        std::vector<Pane> panes;
        std::vector<Attention> attention;
        ChatSummaries chatSummaries;
        RepoStatuses repoStatuses;
        bool tamloStale = false;

        bool operator==(const Source&) const = default;
    };

    static WorkspaceTreeHost built(const Bytes& deviceId, const Source& source);

    std::map<Bytes, Source> sources_;
};

} // namespace velmor
