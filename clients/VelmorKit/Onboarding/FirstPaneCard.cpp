#include "VelmorKit/Onboarding/FirstPaneCard.h"

#include "VelmorKit/Common/CatalogIndex.h"
#include "VelmorPlatform/Text.h"

#include <string_view>
#include <unordered_map>

namespace velmor {
namespace {

using Tamlo = FirstPaneCard::Tamlo;
using Step = FirstPaneCard::Step;
using Row = FirstPaneCard::Row;
using VelmorStepMark::State;

/// The pane's workspace is the one that the first tab of its tab id names.
Step::OpenPane openPaneStep(const Pane& pane, const CatalogIndex& catalog, bool needsYou) {
    std::string name;
    if (const Tab* tab = catalog.tab(pane.tabId))
        if (const Workspace* workspace = catalog.workspace(tab->workspaceId))
            name = workspace->name;
    return {pane.paneId, pane.epoch, pane.title, std::move(name), needsYou};
}

/// Joins the non-empty parts with " · ".
std::string joinFacts(std::initializer_list<std::string_view> parts) {
    std::string line;
    for (const auto part : parts) {
        if (part.empty())
            continue;
        if (!line.empty())
            line += " \u00b7 ";
        line += part;
    }
    return line;
}

} // namespace

FirstPaneCard FirstPaneCard::derive(Host host, const std::optional<CatalogSnapshot>& snapshot) {
    if (!snapshot)
        return {std::move(host), Tamlo::AwaitingSnapshot{}, Step::AwaitingSnapshot{}};
    // Only the multiplexer's state decides; a snapshot without one counts as running.
    const auto* state =
        snapshot->tamlo && snapshot->tamlo->state ? &*snapshot->tamlo->state : nullptr;
    if (!state)
        return {std::move(host), Tamlo::Running{}, pickStep(*snapshot)};
    return match(
        *state,
        [&](const TamloStateValue::Running& running) {
            return FirstPaneCard{std::move(host), Tamlo::Running{running.running.version},
                                 pickStep(*snapshot)};
        },
        [&](const TamloStateValue::Missing& missing) {
            return FirstPaneCard{std::move(host), Tamlo::Missing{missing.missing.installCommand},
                                 Step::InstallTamlo{}};
        },
        [&](const TamloStateValue::BelowFloor& below) {
            const auto& record = below.belowFloor;
            return FirstPaneCard{
                std::move(host),
                Tamlo::BelowFloor{record.found, record.floor, record.installCommand},
                Step::InstallTamlo{}};
        },
        [&](const TamloStateValue::Unreachable&) {
            return FirstPaneCard{std::move(host), Tamlo::Unreachable{}, Step::HostUnreachable{}};
        });
}

FirstPaneCard::Step FirstPaneCard::pickStep(const CatalogSnapshot& snapshot) {
    if (snapshot.sessions.empty())
        return Step::StartInTamlo{};

    // The first live pane of an id stands for it, even after a tombstone of that id, both for a
    // needs-you item and in the walk below, which meets it under its tab.
    std::unordered_map<std::string_view, const Pane*> livePane;
    std::unordered_map<std::string_view, const Pane*> firstLiveOfTab;
    for (const auto& pane : snapshot.panes)
        if (!pane.exit && livePane.try_emplace(pane.paneId, &pane).second)
            firstLiveOfTab.try_emplace(pane.tabId, &pane);
    const CatalogIndex catalog(snapshot.sessions, snapshot.workspaces, snapshot.tabs,
                               snapshot.panes);

    // The newest needs-you item on a live pane; an equal time keeps the earlier item.
    const Pane* needsYou = nullptr;
    std::uint64_t newest = 0;
    for (const auto& item : snapshot.attention) {
        if (item.kind != AttentionKind::needsYou)
            continue;
        const auto pane = livePane.find(item.paneId);
        if (pane == livePane.end())
            continue;
        if (!needsYou || item.atUnixMs > newest) {
            needsYou = pane->second;
            newest = item.atUnixMs;
        }
    }
    if (needsYou)
        return openPaneStep(*needsYou, catalog, true);

    // The first live pane of the catalog's own tree; panes under a missing tab, workspace or
    // session are never reached, and each session, workspace and tab is visited once.
    for (const Session* session : catalog.sessions())
        for (const Workspace* workspace : catalog.workspacesOf(session->sessionId))
            for (const Tab* tab : catalog.tabsOf(workspace->workspaceId))
                if (const auto pane = firstLiveOfTab.find(tab->tabId); pane != firstLiveOfTab.end())
                    return openPaneStep(*pane->second, catalog, false);
    return Step::StartFirstAgent{};
}

std::vector<FirstPaneCard::Row> FirstPaneCard::rows() const {
    return {pairedRow(), tamloRow(), stepRow()};
}

Row FirstPaneCard::pairedRow() const {
    const auto& name = host.verifiedHostname.empty() ? host.displayName : host.verifiedHostname;
    return {"paired", "desktopcomputer", "Paired", Text::isolated(name) + " \u00b7 verified by you",
            State::done};
}

Row FirstPaneCard::tamloRow() const {
    constexpr std::string_view inCardBelow = " \u00b7 the command is in the card below";
    return match(
        tamlo,
        [](const Tamlo::Running& running) {
            return Row{"tamlo", "waveform.path.ecg", "Tamlo running",
                       running.version.empty() ? std::string("capability floor ok")
                                               : "Tamlo " + Text::isolated(running.version) +
                                                     " \u00b7 capability floor ok",
                       State::done};
        },
        [&](const Tamlo::Missing&) {
            return Row{"tamlo", "shippingbox", "Install Tamlo",
                       "not on " + Text::isolated(host.displayName) + std::string(inCardBelow),
                       State::pending};
        },
        [&](const Tamlo::BelowFloor& below) {
            return Row{"tamlo", "shippingbox", "Upgrade Tamlo",
                       Text::isolated(below.found) + " is below the floor " +
                           Text::isolated(below.floor) + std::string(inCardBelow),
                       State::pending};
        },
        [](const Tamlo::AwaitingSnapshot&) {
            return Row{"tamlo", "waveform.path.ecg", "Tamlo", "waiting for the first snapshot",
                       State::pending};
        },
        [](const Tamlo::Unreachable&) {
            return Row{"tamlo", "waveform.path.ecg", "Tamlo unreachable",
                       "showing the last-good snapshot, read-only", State::pending};
        });
}

Row FirstPaneCard::stepRow() const {
    const auto row = [](std::string systemImage, std::string title, std::string caption) {
        return Row{"step", std::move(systemImage), std::move(title), std::move(caption),
                   State::pending};
    };
    return match(
        step,
        [&](const Step::OpenPane& open) {
            return row("terminal", "Open a pane",
                       joinFacts({open.needsYou ? "needs you" : "", Text::isolated(open.title),
                                  Text::isolated(open.workspaceName)}));
        },
        [&](const Step::AwaitingSnapshot&) {
            return row("terminal", "Open a pane", "the host's first snapshot picks this step");
        },
        [&](const Step::StartFirstAgent&) {
            return row("folder.badge.plus", "Start your first agent",
                       "no panes on " + Text::isolated(host.displayName) + " yet");
        },
        [&](const Step::StartInTamlo&) {
            return row("folder.badge.plus", "Start your first agent",
                       "no sessions on " + Text::isolated(host.displayName) +
                           " yet \u00b7 start one in Tamlo on the Mac, it shows up on its own");
        },
        [&](const Step::InstallTamlo&) {
            return row("folder.badge.plus", "Start your first agent", "after Tamlo is installed");
        },
        [&](const Step::HostUnreachable&) {
            return row("terminal", "Open a pane", "when the host is back");
        });
}

std::optional<FirstPaneCard::Action> FirstPaneCard::action() const {
    if (const auto* open = std::get_if<Step::OpenPane>(&step))
        return Action::OpenPane{open->paneId, open->epoch, open->title};
    if (holds<Step::StartFirstAgent>(step))
        return Action::NewWorkspace{};
    return std::nullopt;
}

std::optional<std::string> FirstPaneCard::actionTitle() const {
    if (const auto* open = std::get_if<Step::OpenPane>(&step))
        return open->title.empty() ? std::string("Open pane")
                                   : "Open " + Text::isolated(open->title);
    if (holds<Step::StartFirstAgent>(step))
        return "New workspace";
    return std::nullopt;
}

} // namespace velmor
