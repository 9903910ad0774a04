#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"

#include "VelmorKit/Common/CatalogIndex.h"
#include "VelmorPlatform/Text.h"

#include <algorithm>
#include <string_view>

namespace velmor {
namespace {

constexpr std::string_view untitledPane = "Untitled pane";

/// A level's state and flag from the levels beneath it.
template <class Level, class Children>
void rollUp(Level& level, const Children& children) {
    for (const auto& child : children) {
        if (isLouder(child.ambient, level.ambient))
            level.ambient = child.ambient;
        if constexpr (requires { child.hasNeedsYou; })
            level.hasNeedsYou = level.hasNeedsYou || child.hasNeedsYou;
        else
            level.hasNeedsYou = level.hasNeedsYou || child.attentionKind == AttentionKind::needsYou;
    }
}

} // namespace

void WorkspaceTreeViewModel::apply(const Bytes& deviceId, std::vector<Session> sessions,
                                   std::vector<Workspace> workspaces, std::vector<Tab> tabs,
                                   std::vector<Pane> panes, std::vector<Attention> attention,
                                   ChatSummaries chatSummaries, RepoStatuses repoStatuses,
                                   bool tamloStale) {
    Source source{
        std::move(sessions),  std::move(workspaces),    std::move(tabs),         std::move(panes),
        std::move(attention), std::move(chatSummaries), std::move(repoStatuses), tamloStale};
    const auto [stored, added] = sources_.try_emplace(deviceId);
    // A host republishes its catalog unchanged as often as it likes.
    if (!added && stored->second == source)
        return;
    stored->second = std::move(source);
    HostRef host(built(deviceId, stored->second));

    // The other hosts keep their trees; the list of them is copied, not what they hold.
    auto tree = hosts.value();
    if (added) {
        tree.push_back(std::move(host));
    } else {
        *std::ranges::find(tree, deviceId, [](const HostRef& kept) -> const Bytes& {
            return kept->deviceId;
        }) = std::move(host);
    }
    hosts = std::move(tree);
}

void WorkspaceTreeViewModel::removeHost(const Bytes& deviceId) {
    sources_.erase(deviceId);
    if (hostFilter.value() == deviceId)
        hostFilter = std::nullopt;
    auto selections = selectedTabIds.value();
    std::erase_if(selections, [&](const auto& entry) { return entry.first.deviceId == deviceId; });
    selectedTabIds = std::move(selections);
    auto tree = hosts.value();
    std::erase_if(tree, [&](const HostRef& host) { return host->deviceId == deviceId; });
    hosts = std::move(tree);
}

const WorkspaceTreeWorkspace*
WorkspaceTreeViewModel::workspace(const Bytes& deviceId, std::string_view workspaceId) const {
    const auto& tree = hosts.value();
    const auto host = std::ranges::find_if(
        tree, [&](const HostRef& candidate) { return candidate->deviceId == deviceId; });
    if (host == tree.end())
        return nullptr;
    for (const WorkspaceTreeSession& session : (*host)->sessions) {
        for (const WorkspaceTreeWorkspace& candidate : session.workspaces) {
            if (candidate.workspaceId == workspaceId)
                return &candidate;
        }
    }
    return nullptr;
}

std::vector<WorkspaceTreeSessionCard>
WorkspaceTreeViewModel::sessionCards(const std::map<Bytes, std::string>& hostnames,
                                     const std::optional<Bytes>& filter) const {
    std::vector<WorkspaceTreeSessionCard> cards;
    for (const HostRef& held : hosts.value()) {
        const WorkspaceTreeHost& host = *held;
        if (filter && *filter != host.deviceId)
            continue;
        const auto name = hostnames.find(host.deviceId);
        for (const WorkspaceTreeSession& session : host.sessions)
            cards.push_back({host.deviceId, session, name == hostnames.end() ? "" : name->second});
    }
    return cards;
}

WorkspaceTreeTotals WorkspaceTreeViewModel::totals(std::int64_t pairedHosts) const {
    std::int64_t sessions = 0;
    for (const HostRef& host : hosts.value())
        sessions += static_cast<std::int64_t>(host->sessions.size());
    return {pairedHosts, sessions};
}

AmbientState WorkspaceTreeViewModel::loudest(const std::vector<AmbientState>& states) {
    AmbientState pick = AmbientState::unspecified;
    for (const AmbientState state : states) {
        if (isLouder(state, pick))
            pick = state;
    }
    return pick;
}

WorkspaceTreeHost WorkspaceTreeViewModel::built(const Bytes& deviceId, const Source& source) {
    // A pane's first item that needs the user or is done speaks for it, whatever its kind.
    std::unordered_map<std::string_view, AttentionKind> attentionByPane;
    for (const Attention& item : source.attention) {
        if (item.kind == AttentionKind::needsYou || item.kind == AttentionKind::done)
            attentionByPane.try_emplace(item.paneId, item.kind);
    }
    // Each record at most once, under the parent its first record names, so that a host that
    // repeats ids cannot make the tree larger than its catalog.
    const CatalogIndex catalog(source.sessions, source.workspaces, source.tabs, source.panes);

    const auto builtPane = [&](const Pane& pane) {
        WorkspaceTreePane node{
            .paneId = pane.paneId,
            .tabId = pane.tabId,
            .title = Text::trimmed(pane.title).empty() ? std::string(untitledPane) : pane.title,
            .engine = pane.engine,
            .isAgent = !pane.engine.empty(),
            .ambient = pane.ambient,
            .isExited = pane.exit.has_value()};
        if (const auto kind = attentionByPane.find(pane.paneId); kind != attentionByPane.end())
            node.attentionKind = kind->second;
        if (const auto chat = source.chatSummaries.find(pane.paneId);
            node.isAgent && chat != source.chatSummaries.end())
            node.chat = chat->second;
        return node;
    };
    const auto builtTab = [&](const Tab& tab) {
        WorkspaceTreeTab node{.tabId = tab.tabId, .workspaceId = tab.workspaceId, .name = tab.name};
        for (const Pane* pane : catalog.panesOf(tab.tabId))
            node.panes.push_back(builtPane(*pane));
        rollUp(node, node.panes);
        return node;
    };
    const auto builtWorkspace = [&](const Workspace& workspace) {
        WorkspaceTreeWorkspace node{.workspaceId = workspace.workspaceId,
                                    .sessionId = workspace.sessionId,
                                    .name = workspace.name,
                                    .path = workspace.path};
        for (const Tab* tab : catalog.tabsOf(workspace.workspaceId))
            node.tabs.push_back(builtTab(*tab));
        rollUp(node, node.tabs);
        if (const auto reply = source.repoStatuses.find(workspace.workspaceId);
            reply != source.repoStatuses.end() && reply->second.isRepo) {
            const RepoStatusReply& status = reply->second;
            node.repoBadge = RepoBadge{status.branch, status.ahead, status.behind,
                                       status.dirtyFiles, status.untrackedFiles};
        }
        return node;
    };

    WorkspaceTreeHost host{.deviceId = deviceId, .tamloStale = source.tamloStale};
    for (const Session* session : catalog.sessions()) {
        WorkspaceTreeSession node{.sessionId = session->sessionId, .name = session->name};
        for (const Workspace* workspace : catalog.workspacesOf(session->sessionId))
            node.workspaces.push_back(builtWorkspace(*workspace));
        rollUp(node, node.workspaces);
        host.sessions.push_back(std::move(node));
    }
    return host;
}

} // namespace velmor
