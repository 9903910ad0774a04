#include "VelmorKit/Hosts/JumpPaletteViewModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorKit/Hosts/Wording.h"
#include "VelmorPlatform/Text.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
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
    Source source{std::move(hostName),   presence,        std::move(attention), std::move(sessions),
                  std::move(workspaces), std::move(tabs), std::move(panes)};
    const auto [found, added] = hosts_.try_emplace(deviceId);
    Host& host = found->second;
    // A host republishes its catalog unchanged as often as it likes.
    if (!added && host.source == source)
        return;
    host.source = std::move(source);
    unorder(found->first);
    rebuildRows(found->first, host);
    order(host);
    rebuildResults();
}

void JumpPaletteViewModel::remove(const Bytes& deviceId) {
    std::erase_if(recencyTick_,
                  [&](const auto& entry) { return deviceIdOf(entry.first) == deviceId; });
    if (lastOpened.value() && deviceIdOf(*lastOpened.value()) == deviceId)
        lastOpened = std::nullopt;
    const auto found = hosts_.find(deviceId);
    if (found == hosts_.end())
        return;
    unorder(found->first);
    hosts_.erase(found);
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
    const RowRef row = rows[static_cast<std::size_t>(index)];
    return openResult(*row);
}

JumpPaletteViewModel::Target JumpPaletteViewModel::openResult(const Row& row) {
    const Target target = row.target;
    const std::int64_t opened = ++nextRecencyTick_;
    recencyTick_[target] = opened;
    if (const auto host = hosts_.find(deviceIdOf(target)); host != hosts_.end()) {
        auto& entries = host->second.entries;
        const auto entry = std::ranges::find_if(
            entries, [&](const Entry& candidate) { return candidate.row->target == target; });
        if (entry != entries.end())
            entry->tick = opened;
    }
    lastOpened = target;
    close();
    return target;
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

void JumpPaletteViewModel::rebuildRows(const Bytes& deviceId, Host& host) {
    std::vector<Row> rows;
    appendRows(rows, deviceId, host.source);
    std::map<Target, Entry*> previous;
    for (Entry& entry : host.entries)
        previous.emplace(entry.row->target, &entry);

    // A row is known by its target: of a session, workspace, tab or pane that a host lists twice,
    // the first is shown.
    std::set<Target> seen;
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (Row& row : rows) {
        if (!seen.insert(row.target).second)
            continue;
        const auto found = previous.find(row.target);
        Entry* before = found == previous.end() ? nullptr : found->second;
        const bool sameRow = before && *before->row == row;
        const bool sameTitle = before && before->row->title == row.title;
        const Section section = row.section;
        Entry entry{.row = sameRow ? before->row : RowRef(std::move(row)),
                    .section = section,
                    .deviceId = &deviceId,
                    .index = entries.size()};
        entry.tick = tick(entry.row->target);
        // Making a collation key is the dearest step of a row, so a title keeps its key.
        if (sameTitle) {
            entry.foldedTitle = std::move(before->foldedTitle);
            entry.titleKey = std::move(before->titleKey);
        } else {
            entry.foldedTitle = Text::caseFolded(entry.row->title);
            entry.titleKey = Text::localizedSortKeyIgnoringCase(entry.row->title);
        }
        entries.push_back(std::move(entry));
    }
    host.entries = std::move(entries);
}

namespace {

/// The order of rows never opened: by title key, then by host and by place.
template <class Entry>
bool titleOrder(const Entry* a, const Entry* b) {
    if (const auto byKey = a->titleKey <=> b->titleKey; byKey != 0)
        return byKey < 0;
    if (a->deviceId != b->deviceId)
        return *a->deviceId < *b->deviceId;
    return a->index < b->index;
}

} // namespace

void JumpPaletteViewModel::unorder(const Bytes& deviceId) {
    std::erase_if(byTitle_, [&](const Entry* entry) { return entry->deviceId == &deviceId; });
}

void JumpPaletteViewModel::order(Host& host) {
    std::vector<const Entry*> added;
    added.reserve(host.entries.size());
    for (const Entry& entry : host.entries)
        added.push_back(&entry);
    std::ranges::sort(added, titleOrder<Entry>);
    // Each of the host's rows finds its place by a binary search, so that the other hosts' rows
    // are moved, not compared.
    std::vector<const Entry*> merged;
    merged.reserve(byTitle_.size() + added.size());
    auto from = byTitle_.begin();
    for (const Entry* entry : added) {
        const auto place = std::upper_bound(from, byTitle_.end(), entry, titleOrder<Entry>);
        merged.insert(merged.end(), from, place);
        merged.push_back(entry);
        from = place;
    }
    merged.insert(merged.end(), from, byTitle_.end());
    byTitle_ = std::move(merged);
}

void JumpPaletteViewModel::rebuildResults() {
    const std::string& text = query.value();
    const std::string folded = text.empty() ? std::string() : Text::caseFolded(text);
    // The rows are kept in title order already; only those opened before need sorting, by
    // recency, and go in front.
    std::vector<const Entry*> opened;
    std::vector<RowRef> ordered;
    ordered.reserve(text.empty() ? byTitle_.size() : byTitle_.size() / 4);
    std::array<std::vector<RowRef>, allSections.size()> bySection;
    for (const Entry* entry : byTitle_) {
        if (!text.empty() && entry->foldedTitle.find(folded) == std::string::npos)
            continue;
        if (entry->tick > 0) {
            opened.push_back(entry);
        } else {
            ordered.push_back(entry->row);
            bySection[static_cast<std::size_t>(entry->section)].push_back(entry->row);
        }
    }
    if (!opened.empty()) {
        std::ranges::stable_sort(opened, std::ranges::greater(), &Entry::tick);
        std::vector<RowRef> first;
        std::array<std::vector<RowRef>, allSections.size()> firstBySection;
        for (const Entry* entry : opened) {
            first.push_back(entry->row);
            firstBySection[static_cast<std::size_t>(entry->section)].push_back(entry->row);
        }
        ordered.insert(ordered.begin(), std::make_move_iterator(first.begin()),
                       std::make_move_iterator(first.end()));
        for (std::size_t section = 0; section < bySection.size(); ++section) {
            auto& rows = firstBySection[section];
            bySection[section].insert(bySection[section].begin(),
                                      std::make_move_iterator(rows.begin()),
                                      std::make_move_iterator(rows.end()));
        }
    }

    // A section's group is its rows of the results, in the same order.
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
