#include "VelmorKit/Hosts/JumpPaletteViewModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorKit/Hosts/Wording.h"
#include "VelmorPlatform/Text.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace velmor {
namespace {

using Palette = JumpPaletteViewModel;

constexpr std::array<std::string_view, 3> sectionNames = {"PANES", "WORKSPACES", "HOSTS"};
constexpr std::array allSections = {Palette::Section::panes, Palette::Section::workspaces,
                                    Palette::Section::hosts};

using HostsWording::joinedNonEmpty;

/// The name of the record, the first of its id, whose row is shown; empty for none.
template <class T>
std::string_view nameOf(const T* record) {
    return record ? std::string_view(record->name) : std::string_view();
}

void appendRows(std::vector<Palette::Row>& rows, const Bytes& deviceId, const auto& source) {
    const std::string& host = source.hostName;
    if (!host.empty()) {
        rows.push_back({.kind = Palette::Kind::host,
                        .section = Palette::Section::hosts,
                        .title = host,
                        .subtitle = host,
                        .systemImage = "server.rack",
                        .presence = source.presence,
                        .target = Palette::HostTarget{deviceId}});
    }
    for (const Session& session : source.sessions) {
        rows.push_back({.kind = Palette::Kind::session,
                        .section = Palette::Section::workspaces,
                        .title = session.name,
                        .subtitle = session.name,
                        .breadcrumb = host,
                        .systemImage = "folder",
                        .target = Palette::SessionTarget{deviceId, session.sessionId}});
    }
    const auto workspaces = firstByKey(source.workspaces, &Workspace::workspaceId);
    for (const Workspace& workspace : source.workspaces) {
        const std::string& place = workspace.path.empty() ? workspace.name : workspace.path;
        rows.push_back({.kind = Palette::Kind::workspace,
                        .section = Palette::Section::workspaces,
                        .title = workspace.name,
                        .subtitle = Text::isolated(workspace.name) + " · " + Text::isolated(place),
                        .breadcrumb = host,
                        .systemImage = "folder",
                        .target = Palette::WorkspaceTarget{deviceId, workspace.workspaceId}});
    }
    const auto tabs = firstByKey(source.tabs, &Tab::tabId);
    for (const Tab& tab : source.tabs) {
        rows.push_back({.kind = Palette::Kind::tab,
                        .section = Palette::Section::workspaces,
                        .title = tab.name,
                        .subtitle = tab.name,
                        .breadcrumb = joinedNonEmpty(
                            {host, nameOf(found(workspaces, tab.workspaceId))}, " · "),
                        .systemImage = "rectangle.split.2x1",
                        .target = Palette::TabTarget{deviceId, tab.tabId}});
    }
    std::unordered_set<std::string_view> needingYou;
    for (const Attention& item : source.attention) {
        if (item.kind == AttentionKind::needsYou)
            needingYou.insert(item.paneId);
    }
    for (const Pane& pane : source.panes) {
        // A pane whose tab is missing has no workspace, even beside one with an empty id.
        const Tab* ownTab = found(tabs, pane.tabId);
        const std::string_view workspace =
            ownTab ? nameOf(found(workspaces, ownTab->workspaceId)) : "";
        const std::string_view tab = nameOf(ownTab);
        rows.push_back(
            {.kind = Palette::Kind::pane,
             .section = Palette::Section::panes,
             .title = pane.title,
             .subtitle = joinedNonEmpty({tab, pane.title}, " · "),
             .breadcrumb = joinedNonEmpty({joinedNonEmpty({host, workspace}, " · "), tab}, " ▸ "),
             .systemImage = "terminal",
             .engineMark = EngineMark(pane.engine),
             .needsYou = needingYou.contains(pane.paneId),
             .ambient = pane.ambient,
             .target = Palette::PaneTarget{deviceId, pane.paneId, pane.epoch}});
    }
}

} // namespace

const Bytes& deviceIdOf(const JumpPaletteViewModel::Target& target) {
    return std::visit([](const auto& alternative) -> const Bytes& { return alternative.deviceId; },
                      target);
}

std::string_view JumpPaletteViewModel::rawValue(Section section) {
    return sectionNames[static_cast<std::size_t>(section)];
}

std::optional<JumpPaletteViewModel::Section> JumpPaletteViewModel::section(std::string_view raw) {
    for (const Section candidate : allSections) {
        if (rawValue(candidate) == raw)
            return candidate;
    }
    return std::nullopt;
}

void JumpPaletteViewModel::apply(const Bytes& deviceId, std::string hostName, HostPresence presence,
                                 std::vector<Attention> attention, std::vector<Session> sessions,
                                 std::vector<Workspace> workspaces, std::vector<Tab> tabs,
                                 std::vector<Pane> panes) {
    sources_[deviceId] = {
        std::move(hostName),   presence,        std::move(attention), std::move(sessions),
        std::move(workspaces), std::move(tabs), std::move(panes)};
    rebuildRows();
    rebuildResults();
}

void JumpPaletteViewModel::remove(const Bytes& deviceId) {
    sources_.erase(deviceId);
    std::erase_if(recencyTick_,
                  [&](const auto& entry) { return deviceIdOf(entry.first) == deviceId; });
    if (lastOpened.value() && deviceIdOf(*lastOpened.value()) == deviceId)
        lastOpened = std::nullopt;
    rebuildRows();
    rebuildResults();
}

void JumpPaletteViewModel::open() {
    isPresented = true;
    selectedIndex = 0;
}

void JumpPaletteViewModel::close() {
    isPresented = false;
    query = std::string();
    selectedIndex = 0;
    rebuildResults();
}

void JumpPaletteViewModel::setQuery(std::string text) {
    query = std::move(text);
    rebuildResults();
    selectedIndex = 0;
}

void JumpPaletteViewModel::moveSelectionDown() {
    const auto count = static_cast<std::int64_t>(results.value().size());
    if (count > 0)
        selectedIndex = std::min(selectedIndex.value() + 1, count - 1);
}

void JumpPaletteViewModel::moveSelectionUp() {
    if (!results.value().empty())
        selectedIndex = std::max(selectedIndex.value() - 1, std::int64_t(0));
}

std::optional<JumpPaletteViewModel::Target> JumpPaletteViewModel::confirmSelection() {
    const auto& rows = results.value();
    const std::int64_t index = selectedIndex.value();
    if (index < 0 || index >= static_cast<std::int64_t>(rows.size()))
        return std::nullopt;
    const Row row = rows[static_cast<std::size_t>(index)];
    return openResult(row);
}

JumpPaletteViewModel::Target JumpPaletteViewModel::openResult(const Row& row) {
    recencyTick_[row.target] = ++nextRecencyTick_;
    lastOpened = row.target;
    close();
    return row.target;
}

std::optional<JumpPaletteViewModel::Target> JumpPaletteViewModel::handle(KeyCommand command) {
    switch (command) {
    case KeyCommand::toggle:
        isPresented.value() ? close() : open();
        return std::nullopt;
    case KeyCommand::arrowDown:
        moveSelectionDown();
        return std::nullopt;
    case KeyCommand::arrowUp:
        moveSelectionUp();
        return std::nullopt;
    case KeyCommand::confirm:
        return confirmSelection();
    }
    std::unreachable();
}

std::int64_t JumpPaletteViewModel::tick(const Target& target) const {
    const auto found = recencyTick_.find(target);
    return found == recencyTick_.end() ? 0 : found->second;
}

void JumpPaletteViewModel::rebuildRows() {
    std::vector<Row> rows;
    for (const auto& [deviceId, source] : sources_)
        appendRows(rows, deviceId, source);
    // A row is known by its target: of a session, workspace, tab or pane that a host lists twice,
    // the first is shown.
    rows = firstOfEach(std::move(rows), &Row::target);
    // Each keystroke sorts again, so each title's collation key is made once, here.
    titleKeys_.clear();
    titleKeys_.reserve(rows.size());
    for (const Row& row : rows)
        titleKeys_.push_back(Text::localizedSortKeyIgnoringCase(row.title));
    allRows_ = std::move(rows);
}

void JumpPaletteViewModel::rebuildResults() {
    const std::string& text = query.value();
    struct Ranked {
        std::int64_t tick;
        const std::string* titleKey;
        const Row* row;
    };
    std::vector<Ranked> kept;
    for (std::size_t index = 0; index < allRows_.size(); ++index) {
        const Row& row = allRows_[index];
        if (text.empty() || Text::containsIgnoringCase(row.title, text))
            kept.push_back({tick(row.target), &titleKeys_[index], &row});
    }
    std::ranges::stable_sort(kept, [](const Ranked& a, const Ranked& b) {
        if (a.tick != b.tick)
            return a.tick > b.tick;
        return *a.titleKey < *b.titleKey;
    });

    // A stable sort orders each section's rows as it orders them among all the rows, so a
    // section's group is its rows of the results, in the same order.
    std::vector<Row> ordered;
    ordered.reserve(kept.size());
    std::array<std::vector<Row>, allSections.size()> bySection;
    for (const Ranked& ranked : kept) {
        ordered.push_back(*ranked.row);
        bySection[static_cast<std::size_t>(ranked.row->section)].push_back(*ranked.row);
    }
    std::vector<Group> grouped;
    for (const Section section : allSections) {
        auto& rows = bySection[static_cast<std::size_t>(section)];
        if (!rows.empty())
            grouped.push_back({section, std::move(rows)});
    }
    results = std::move(ordered);
    groups = std::move(grouped);
}

} // namespace velmor
