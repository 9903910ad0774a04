#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"
#include "VelmorCoreFFI/Records.h"

#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// What an agent pane's chat last said of its model and context.
struct WorkspaceTreeChatSummary {
    std::string model;
    std::uint64_t contextUsedTokens = 0;

    bool operator==(const WorkspaceTreeChatSummary&) const = default;
};

/// The repository facts of a workspace that is one.
struct RepoBadge {
    std::string branch;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    std::uint32_t dirtyFiles = 0;
    std::uint32_t untrackedFiles = 0;

    bool operator==(const RepoBadge&) const = default;
};

/// Whether a workspace's repository status has been reported, and what it said.
enum class RepoFact { unreported, repository, notARepository };

RepoFact repoFact(const std::optional<RepoStatusReply>& reply);

struct WorkspaceTreePane {
    std::string paneId;
    std::string tabId;
    /// "Untitled pane" when the pane's own title is blank.
    std::string title;
    /// Empty for a plain terminal.
    std::string engine;
    bool isAgent = false;
    AmbientState ambient = AmbientState::unspecified;
    /// The first needs-you or done item of the pane.
    std::optional<AttentionKind> attentionKind;
    bool isExited = false;
    /// Only an agent pane has one.
    std::optional<WorkspaceTreeChatSummary> chat;

    SemanticColor dotColor() const;
    /// Empty for `unspecified`.
    std::string_view ambientWord() const;
    /// "codex, Fix the build, working, needs you": the engine or "Terminal", then what applies.
    std::string spokenLabel(bool withTitle) const;

    bool operator==(const WorkspaceTreePane&) const = default;
};

/// Tabs, workspaces and sessions carry the loudest state beneath them, and whether anything
/// beneath them needs the user.
struct WorkspaceTreeTab {
    std::string tabId;
    std::string workspaceId;
    std::string name;
    std::vector<WorkspaceTreePane> panes;
    AmbientState ambient = AmbientState::unspecified;
    bool hasNeedsYou = false;

    bool operator==(const WorkspaceTreeTab&) const = default;
};

struct WorkspaceTreeWorkspace {
    std::string workspaceId;
    std::string sessionId;
    std::string name;
    std::string path;
    std::vector<WorkspaceTreeTab> tabs;
    AmbientState ambient = AmbientState::unspecified;
    bool hasNeedsYou = false;
    /// Only for a workspace reported to be a repository.
    std::optional<RepoBadge> repoBadge;

    /// The tab of that id; else the first tab, so that a workspace with tabs always shows one.
    const WorkspaceTreeTab* tab(const std::optional<std::string>& selecting) const;
    const WorkspaceTreeTab* tabHolding(std::string_view paneId) const;

    bool operator==(const WorkspaceTreeWorkspace&) const = default;
};

struct WorkspaceTreeSession {
    std::string sessionId;
    std::string name;
    std::vector<WorkspaceTreeWorkspace> workspaces;
    AmbientState ambient = AmbientState::unspecified;
    bool hasNeedsYou = false;

    bool operator==(const WorkspaceTreeSession&) const = default;
};

struct WorkspaceTreeHost {
    Bytes deviceId;
    std::vector<WorkspaceTreeSession> sessions;
    bool tamloStale = false;

    bool operator==(const WorkspaceTreeHost&) const = default;
};

/// One session in a list of sessions across hosts.
struct WorkspaceTreeSessionCard {
    Bytes deviceId;
    WorkspaceTreeSession session;
    std::string hostname;

    bool operator==(const WorkspaceTreeSessionCard&) const = default;
};

struct WorkspaceTreeTotals {
    std::int64_t hosts = 0;
    std::int64_t sessions = 0;

    /// "1 host · 3 sessions".
    std::string subtitle() const;

    bool operator==(const WorkspaceTreeTotals&) const = default;
};

namespace WorkspaceDetailSubtitle {

/// The non-empty ones of the two, joined by " · ".
std::string of(std::string_view hostName, std::string_view path);

} // namespace WorkspaceDetailSubtitle

/// The colour in which a state is presented, which differs from a pane's dot.
SemanticColor presentationColor(AmbientState state);

/// The louder of two states: blocked, then working, done, idle and unspecified.
bool isLouder(AmbientState a, AmbientState b);

} // namespace velmor
