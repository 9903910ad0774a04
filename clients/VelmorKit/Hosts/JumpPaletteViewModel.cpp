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
    rebuildRows(found->first, host);
    rebuildResults(true);
}

void JumpPaletteViewModel::remove(const Bytes& deviceId) {
    std::erase_if(recencyTick_,
                  [&](const auto& entry) { return deviceIdOf(entry.first) == deviceId; });
    if (lastOpened.value() && deviceIdOf(*lastOpened.value()) == deviceId)
        lastOpened = std::nullopt;
    if (hosts_.erase(deviceId) > 0)
        isAllStale_ = true;
    rebuildResults(true);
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
    // The run may be shown still, so the host's run is made again with the new tick.
    if (const auto host = hosts_.find(deviceIdOf(target)); host != hosts_.end()) {
        const auto& entries = host->second.run->entries;
        const auto entry = std::ranges::find_if(
            entries, [&](const Entry& candidate) { return candidate.row->target == target; });
        if (entry != entries.end()) {
            auto run = std::make_shared<Run>(*host->second.run);
            run->entries[static_cast<std::size_t>(entry - entries.begin())].tick = opened;
            std::ranges::sort(run->entries, shownFirst);
            host->second.run = std::move(run);
            isAllStale_ = true;
        }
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

bool JumpPaletteViewModel::shownFirst(const Entry& a, const Entry& b) {
    if (a.tick != b.tick && (a.tick > 0 || b.tick > 0))
        return a.tick > b.tick;
    if (const auto byKey = a.titleKey <=> b.titleKey; byKey != 0)
        return byKey < 0;
    return a.index < b.index;
}

void JumpPaletteViewModel::rebuildRows(const Bytes& deviceId, Host& host) {
    std::vector<Row> rows;
    appendRows(rows, deviceId, host.source);
    std::map<Target, const Entry*> previous;
    if (host.run) {
        for (const Entry& entry : host.run->entries)
            previous.emplace(entry.row->target, &entry);
    }

    // A row is known by its target: of a session, workspace, tab or pane that a host lists twice,
    // the first is shown.
    std::set<Target> seen;
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (Row& row : rows) {
        if (!seen.insert(row.target).second)
            continue;
        const auto found = previous.find(row.target);
        const Entry* before = found == previous.end() ? nullptr : found->second;
        const bool sameRow = before && *before->row == row;
        const bool sameTitle = before && before->row->title == row.title;
        const Section section = row.section;
        Entry entry{.row = sameRow ? before->row : RowRef(std::move(row)),
                    .section = section,
                    .index = entries.size()};
        entry.tick = tick(entry.row->target);
        // Making a collation key is the dearest step of a row, so a title keeps its key.
        if (sameTitle) {
            entry.foldedTitle = before->foldedTitle;
            entry.titleKey = before->titleKey;
        } else {
            entry.foldedTitle = Text::caseFolded(entry.row->title);
            entry.titleKey = Text::localizedSortKeyIgnoringCase(entry.row->title);
        }
        entries.push_back(std::move(entry));
    }
    std::ranges::sort(entries, shownFirst);

    // A run that shows the same rows in the same order, opened alike, is kept, so that what shows
    // the results is not told of a change that changed none of them.
    const auto same = [](const Entry& a, const Entry& b) {
        return a.row.isSame(b.row) && a.tick == b.tick;
    };
    if (host.run && std::ranges::equal(host.run->entries, entries, same))
        return;
    host.run = std::make_shared<const Run>(Run{deviceId, std::move(entries)});
    isAllStale_ = true;
}

/// Laid out at most once, at the first read of the results or the groups that share it.
struct JumpPaletteViewModel::Layout {
    /// A row with the host's run it belongs to.
    struct Placed {
        const Entry* entry;
        const Run* run;
    };

    struct Lists {
        /// Every row in the order of the results; only for a layout made of the hosts' runs.
        std::vector<Placed> order;
        std::vector<RowRef> results;
        std::vector<Group> groups;
    };

    /// Made of the hosts' runs, hosts by device id, each run kept alive by the layout, and laid
    /// out when read. `before` is a layout laid out already, from which this one is laid out by
    /// moving the rows of the hosts that changed in between, when they are few.
    Layout(std::vector<std::shared_ptr<const Run>> made, std::shared_ptr<const Layout> before)
        : runs(std::move(made)), base(std::move(before)) {}
    /// Laid out at once from rows in their order.
    explicit Layout(const std::vector<Placed>& order) : isMerged(false) {
        lists = listsOf(order);
        // The entries belong to runs that this layout doesn't keep.
        lists->order.clear();
    }

    const Lists& laidOut() const {
        if (!lists) {
            if (base && base->lists)
                lists = movedFrom(*base->lists);
            if (!lists)
                lists = merged();
            base.reset();
        }
        return *lists;
    }

    /// The layout laid out last of this one and those it was made from: what the next one is made
    /// from.
    static std::shared_ptr<const Layout> laidOutOf(std::shared_ptr<const Layout> layout) {
        return !layout || layout->lists ? layout : layout->base;
    }

    /// The order of rows never opened: by title key, then by host and by place.
    static bool titleOrder(const Placed& a, const Placed& b) {
        if (const auto byKey = a.entry->titleKey <=> b.entry->titleKey; byKey != 0)
            return byKey < 0;
        if (a.run != b.run)
            return a.run->deviceId < b.run->deviceId;
        return a.entry->index < b.entry->index;
    }

    static Lists listsOf(std::vector<Placed> order) {
        Lists made;
        made.results.reserve(order.size());
        std::array<std::vector<RowRef>, allSections.size()> bySection;
        for (const Placed& placed : order) {
            made.results.push_back(placed.entry->row);
            bySection[static_cast<std::size_t>(placed.entry->section)].push_back(placed.entry->row);
        }
        // A section's group is its rows of the results, in the same order.
        for (const Section section : allSections) {
            auto& rows = bySection[static_cast<std::size_t>(section)];
            if (!rows.empty())
                made.groups.push_back({section, std::move(rows)});
        }
        made.order = std::move(order);
        return made;
    }

    /// The rows opened before go first, by recency.
    static Lists withOpenedFirst(std::vector<Placed> opened, const std::vector<Placed>& rest) {
        std::ranges::stable_sort(opened, std::ranges::greater(),
                                 [](const Placed& placed) { return placed.entry->tick; });
        opened.insert(opened.end(), rest.begin(), rest.end());
        return listsOf(std::move(opened));
    }

    /// Every host's rows stand in title order already, so the hosts' runs are merged pairwise,
    /// each merge taking from the host of the smaller device id first where titles tie.
    Lists merged() const {
        std::vector<Placed> opened;
        std::vector<Placed> rest;
        std::vector<std::size_t> bounds{0};
        for (const auto& run : runs) {
            for (const Entry& entry : run->entries)
                (entry.tick > 0 ? opened : rest).push_back({&entry, run.get()});
            bounds.push_back(rest.size());
        }
        const auto byKey = [](const Placed& a, const Placed& b) {
            return a.entry->titleKey < b.entry->titleKey;
        };
        std::vector<Placed> into(rest.size());
        while (bounds.size() > 2) {
            std::vector<std::size_t> next{0};
            for (std::size_t at = 0; at + 1 < bounds.size(); at += 2) {
                const auto first = rest.begin() + static_cast<std::ptrdiff_t>(bounds[at]);
                const auto middle = rest.begin() + static_cast<std::ptrdiff_t>(bounds[at + 1]);
                const auto out = into.begin() + static_cast<std::ptrdiff_t>(bounds[at]);
                if (at + 2 < bounds.size()) {
                    const auto last = rest.begin() + static_cast<std::ptrdiff_t>(bounds[at + 2]);
                    std::merge(first, middle, middle, last, out, byKey);
                    next.push_back(bounds[at + 2]);
                } else {
                    std::copy(first, middle, out);
                    next.push_back(bounds[at + 1]);
                }
            }
            rest.swap(into);
            bounds = std::move(next);
        }
        return withOpenedFirst(std::move(opened), rest);
    }

    /// The rows of `before` less those of the hosts that changed since, with the changed hosts'
    /// rows put in their places by a binary search each, so that the other hosts' rows are moved,
    /// not compared. None when so many hosts changed that merging every run costs less.
    std::optional<Lists> movedFrom(const Lists& before) const {
        constexpr std::size_t mostMoved = 8;
        // The runs stand in the hosts' order, which is not that of their addresses.
        const auto addresses = [](const std::vector<std::shared_ptr<const Run>>& held) {
            std::vector<const Run*> sorted;
            sorted.reserve(held.size());
            for (const auto& run : held)
                sorted.push_back(run.get());
            std::ranges::sort(sorted);
            return sorted;
        };
        const auto missing = [](const std::vector<const Run*>& from,
                                const std::vector<const Run*>& in) {
            std::vector<const Run*> left;
            std::ranges::set_difference(from, in, std::back_inserter(left));
            return left;
        };
        const auto was = addresses(base->runs);
        const auto now = addresses(runs);
        const std::vector<const Run*> gone = missing(was, now);
        const std::vector<const Run*> came = missing(now, was);
        if (gone.size() + came.size() > mostMoved)
            return std::nullopt;

        std::vector<Placed> opened;
        std::vector<Placed> rest;
        rest.reserve(before.order.size());
        for (const Placed& placed : before.order) {
            if (std::ranges::find(gone, placed.run) != gone.end())
                continue;
            (placed.entry->tick > 0 ? opened : rest).push_back(placed);
        }
        std::vector<Placed> added;
        for (const Run* run : came) {
            for (const Entry& entry : run->entries)
                (entry.tick > 0 ? opened : added).push_back({&entry, run});
        }
        std::ranges::sort(added, titleOrder);
        std::vector<Placed> merged;
        merged.reserve(rest.size() + added.size());
        auto from = rest.begin();
        for (const Placed& placed : added) {
            const auto place = std::upper_bound(from, rest.end(), placed, titleOrder);
            merged.insert(merged.end(), from, place);
            merged.push_back(placed);
            from = place;
        }
        merged.insert(merged.end(), from, rest.end());
        return withOpenedFirst(std::move(opened), merged);
    }

    const bool isMerged = true;
    const std::vector<std::shared_ptr<const Run>> runs;
    mutable std::shared_ptr<const Layout> base;
    mutable std::optional<Lists> lists;
    /// The layout shown before this one, when this one was made for a change of the hosts, and
    /// whether the two differ.
    mutable std::weak_ptr<const Layout> after;
    mutable bool differsFromAfter = true;
};

template <class Item>
const std::vector<Item>& JumpPaletteViewModel::Laid<Item>::items() const {
    static const std::vector<Item> none;
    if (!layout_)
        return none;
    if constexpr (std::is_same_v<Item, RowRef>)
        return layout_->laidOut().results;
    else
        return layout_->laidOut().groups;
}

template <class Item>
bool JumpPaletteViewModel::Laid<Item>::operator==(const Laid& other) const {
    if (layout_ == other.layout_)
        return true;
    for (const auto& [later, earlier] :
         {std::pair(layout_, other.layout_), std::pair(other.layout_, layout_)}) {
        if (later && earlier && later->after.lock() == earlier)
            return !later->differsFromAfter;
    }
    return items() == other.items();
}

template class JumpPaletteViewModel::Laid<JumpPaletteViewModel::RowRef>;
template class JumpPaletteViewModel::Laid<JumpPaletteViewModel::Group>;

void JumpPaletteViewModel::rebuildResults(bool hostsChanged) {
    const std::shared_ptr<const Layout> was = results.value().layout_;
    if (isAllStale_ || !all_) {
        std::vector<std::shared_ptr<const Run>> runs;
        runs.reserve(hosts_.size());
        for (const auto& [deviceId, host] : hosts_) {
            if (!host.run->entries.empty())
                runs.push_back(host.run);
        }
        all_ = std::make_shared<const Layout>(std::move(runs), Layout::laidOutOf(std::move(all_)));
        isAllStale_ = false;
    }
    std::shared_ptr<const Layout> shown = all_;
    if (const std::string& text = query.value(); !text.empty()) {
        // Every row stands in the order of the results already, so a search keeps those whose
        // title holds the query.
        const std::string folded = Text::caseFolded(text);
        std::vector<Layout::Placed> kept;
        for (const Layout::Placed& placed : all_->laidOut().order) {
            if (placed.entry->foldedTitle.find(folded) != std::string::npos)
                kept.push_back(placed);
        }
        shown = std::make_shared<const Layout>(kept);
    } else if (hostsChanged && was && was->isMerged && shown != was) {
        // Of two layouts of the hosts' runs, one made right after the other, a host's run is made
        // again only when the rows it shows or their order changed, and rows of two hosts never
        // compare equal; so the two differ, groups included, exactly when their runs do, which is
        // told without laying either out.
        shown->after = was;
        shown->differsFromAfter = shown->runs != was->runs;
    }
    results = Laid<RowRef>(shown);
    groups = Laid<Group>(std::move(shown));
}

} // namespace velmor
