#include "VelmorKit/Hosts/WorkspaceTree.h"

#include "VelmorKit/Hosts/Wording.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

#include <array>
#include <utility>

namespace velmor {
namespace {

/// Lower is louder.
int priority(AmbientState state) {
    static constexpr std::array<int, 5> table = {
        4, // unspecified
        1, // working
        0, // blocked
        2, // done
        3, // idle
    };
    return table[static_cast<std::size_t>(state)];
}

} // namespace

bool isLouder(AmbientState a, AmbientState b) {
    return priority(a) < priority(b);
}

RepoFact repoFact(const std::optional<RepoStatusReply>& reply) {
    if (!reply)
        return RepoFact::unreported;
    return reply->isRepo ? RepoFact::repository : RepoFact::notARepository;
}

SemanticColor WorkspaceTreePane::dotColor() const {
    if (attentionKind == AttentionKind::needsYou)
        return VelmorSemanticColor::ember;
    switch (ambient) {
    case AmbientState::working:
        return VelmorSemanticColor::accent;
    case AmbientState::idle:
        return VelmorSemanticColor::green;
    case AmbientState::unspecified:
    case AmbientState::blocked:
    case AmbientState::done:
        return VelmorSemanticColor::muted;
    }
    std::unreachable();
}

std::string_view WorkspaceTreePane::ambientWord() const {
    switch (ambient) {
    case AmbientState::unspecified:
        return "";
    case AmbientState::working:
        return "working";
    case AmbientState::blocked:
        return "blocked";
    case AmbientState::done:
        return "done";
    case AmbientState::idle:
        return "idle";
    }
    std::unreachable();
}

std::string WorkspaceTreePane::spokenLabel(bool withTitle) const {
    std::vector<std::string> parts{isAgent ? engine : "Terminal"};
    if (withTitle)
        parts.push_back(title);
    if (ambient != AmbientState::unspecified)
        parts.emplace_back(ambientWord());
    if (attentionKind == AttentionKind::needsYou)
        parts.emplace_back("needs you");
    if (isExited)
        parts.emplace_back("exited");
    return Text::joined(parts, ", ");
}

const WorkspaceTreeTab*
WorkspaceTreeWorkspace::tab(const std::optional<std::string>& selecting) const {
    if (tabs.empty())
        return nullptr;
    if (selecting) {
        for (const WorkspaceTreeTab& candidate : tabs) {
            if (candidate.tabId == *selecting)
                return &candidate;
        }
    }
    return &tabs.front();
}

const WorkspaceTreeTab* WorkspaceTreeWorkspace::tabHolding(std::string_view paneId) const {
    for (const WorkspaceTreeTab& candidate : tabs) {
        for (const WorkspaceTreePane& pane : candidate.panes) {
            if (pane.paneId == paneId)
                return &candidate;
        }
    }
    return nullptr;
}

std::string WorkspaceTreeTotals::subtitle() const {
    return HostsWording::counted(hosts, "host") + " · " +
           HostsWording::counted(sessions, "session");
}

std::string WorkspaceDetailSubtitle::of(std::string_view hostName, std::string_view path) {
    return HostsWording::joinedNonEmpty({hostName, path}, " · ");
}

SemanticColor presentationColor(AmbientState state) {
    switch (state) {
    case AmbientState::working:
        return VelmorSemanticColor::accent;
    case AmbientState::blocked:
        return VelmorSemanticColor::ember;
    case AmbientState::done:
        return VelmorSemanticColor::green;
    case AmbientState::unspecified:
    case AmbientState::idle:
        return VelmorSemanticColor::muted;
    }
    std::unreachable();
}

} // namespace velmor
