#include "VelmorKit/Hosts/InboxViewModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorKit/Hosts/Wording.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velmor {
namespace {

constexpr std::string_view untitledPane = "Untitled pane";

/// The name of the workspace, the first of its id; empty for none.
std::string_view nameOf(const Workspace* workspace) {
    return workspace ? std::string_view(workspace->name) : std::string_view();
}

InboxRunningRow::State rowState(AmbientState ambient) {
    switch (ambient) {
    case AmbientState::working:
        return InboxRunningRow::State::working;
    case AmbientState::blocked:
        return InboxRunningRow::State::blocked;
    case AmbientState::done:
        return InboxRunningRow::State::done;
    case AmbientState::unspecified:
    case AmbientState::idle:
        return InboxRunningRow::State::idle;
    }
    std::unreachable();
}

} // namespace

InboxViewModel::InboxViewModel(ReadHosts hosts, UserDefaults& defaults)
    : readHosts_(std::move(hosts)), defaults_(defaults) {
    const auto stored = defaults_.strings(pinnedRowsKey).value_or(std::vector<std::string>());
    pinnedIds_ = std::set<std::string>(stored.begin(), stored.end());
}

void InboxViewModel::apply(const Bytes& deviceId, std::vector<Attention> attention,
                           std::vector<Session> sessions, std::vector<Workspace> workspaces,
                           std::vector<Tab> tabs, std::vector<Pane> panes) {
    Source source{std::move(attention), std::move(sessions), std::move(workspaces), std::move(tabs),
                  std::move(panes)};
    const bool added = std::ranges::find(order_, deviceId) == order_.end();
    if (added)
        order_.push_back(deviceId);
    Source& stored = sources_[deviceId];
    if (added || stored != source) {
        stored = std::move(source);
        sourcesRevision_ = sourcesRevision_.value() + 1;
    }

    const auto& pinned = pinnedIds_.value();
    if (pinned.empty())
        return;
    // The pins are copied only when a tombstone drops one.
    std::optional<std::set<std::string>> pins;
    const std::string prefix = inboxHostKey(deviceId) + ":";
    for (const Pane& pane : stored.panes) {
        if (!pane.exit)
            continue;
        const std::string pin = prefix + pane.paneId;
        if (!(pins ? *pins : pinned).contains(pin))
            continue;
        if (!pins)
            pins = pinned;
        pins->erase(pin);
    }
    if (pins)
        setPins(std::move(*pins));
}

void InboxViewModel::removeHost(const Bytes& deviceId) {
    const bool known = sources_.erase(deviceId) > 0;
    const auto erased = std::erase(order_, deviceId);
    if (known || erased > 0)
        sourcesRevision_ = sourcesRevision_.value() + 1;
    if (hostFilter_.value() == deviceId)
        hostFilter_ = std::nullopt;

    if (pinnedIds_.value().empty())
        return;
    auto pins = pinnedIds_.value();
    const std::string prefix = inboxHostKey(deviceId) + ":";
    std::erase_if(pins, [&](const std::string& pin) { return pin.starts_with(prefix); });
    setPins(std::move(pins));
}

void InboxViewModel::setHostFilter(std::optional<Bytes> deviceId) {
    hostFilter_ = std::move(deviceId);
}

auto InboxViewModel::sourcesInView() const -> std::vector<std::pair<const Bytes*, const Source*>> {
    sourcesRevision_.value();
    const auto& filter = hostFilter_.value();
    std::vector<std::pair<const Bytes*, const Source*>> inView;
    for (const Bytes& deviceId : order_) {
        if (filter && *filter != deviceId)
            continue;
        if (const auto source = sources_.find(deviceId); source != sources_.end())
            inView.emplace_back(&deviceId, &source->second);
    }
    return inView;
}

std::string InboxViewModel::hostName(const std::vector<HostsRow>& rows,
                                     const Bytes& deviceId) const {
    const auto row = std::ranges::find(rows, deviceId, &HostsRow::deviceId);
    return row == rows.end() ? "" : row->displayName();
}

std::vector<InboxCard> InboxViewModel::cards() const {
    const auto rows = readHosts_();
    std::vector<std::pair<std::size_t, InboxCard>> ranked;
    const auto inView = sourcesInView();
    for (std::size_t hostIndex = 0; hostIndex < inView.size(); ++hostIndex) {
        const auto& [deviceId, source] = inView[hostIndex];
        const auto panes = firstByKey(source->panes, &Pane::paneId);
        const auto workspaces = firstByKey(source->workspaces, &Workspace::workspaceId);
        const std::string name = hostName(rows, *deviceId);
        // A decision request is asked once, however often the host lists it.
        std::unordered_set<IdPair, IdPairHash> requests;
        for (std::size_t index = 0; index < source->attention.size(); ++index) {
            const Attention& item = source->attention[index];
            if (item.kind != AttentionKind::needsYou ||
                (!item.requestId.empty() && !requests.emplace(item.paneId, item.requestId).second))
                continue;
            const Pane* pane = found(panes, item.paneId);
            ranked.emplace_back(
                hostIndex,
                InboxCard{.paneId = item.paneId,
                          .workspaceId = item.workspaceId,
                          .deviceId = *deviceId,
                          .epoch = pane ? std::optional(pane->epoch) : std::nullopt,
                          .requestId = item.requestId,
                          .workspaceName = std::string(nameOf(found(workspaces, item.workspaceId))),
                          .paneTitle = pane ? pane->title : "",
                          .hostName = name,
                          .engine = pane ? pane->engine : "",
                          .eventClass = item.eventClass,
                          .summary = item.summary,
                          .atUnixMs = item.atUnixMs,
                          .sourceIndex = static_cast<std::int64_t>(index)});
        }
    }
    // Ties on every other key are rare enough that the id is worth making only for them.
    std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) {
        const InboxCard& x = a.second;
        const InboxCard& y = b.second;
        if (x.atUnixMs != y.atUnixMs)
            return x.atUnixMs > y.atUnixMs;
        if (a.first != b.first)
            return a.first < b.first;
        if (x.paneId != y.paneId)
            return x.paneId < y.paneId;
        if (x.sourceIndex != y.sourceIndex)
            return x.sourceIndex < y.sourceIndex;
        return x.id() < y.id();
    });
    std::vector<InboxCard> cards;
    cards.reserve(ranked.size());
    for (auto& [hostIndex, card] : ranked)
        cards.push_back(std::move(card));
    return cards;
}

std::vector<InboxRunningRow> InboxViewModel::runningRows(bool pinned) const {
    const auto rows = readHosts_();
    struct Timed {
        std::optional<std::uint64_t> time;
        /// The row's id, made once for the pins and kept for the sort.
        std::string id;
        InboxRunningRow row;
    };
    std::vector<Timed> timed;
    // Each host's look-ups, made at its first row.
    const Source* lookedUp = nullptr;
    std::unordered_map<std::string_view, const Workspace*> workspaces;
    std::unordered_map<std::string_view, const Tab*> tabs;
    std::string name;
    forEachRunningPane(pinned, [&](const Bytes& deviceId, const Source& source, const Pane& pane,
                                   std::string& pinId) {
        if (lookedUp != &source) {
            lookedUp = &source;
            workspaces = firstByKey(source.workspaces, &Workspace::workspaceId);
            tabs = firstByKey(source.tabs, &Tab::tabId);
            name = hostName(rows, deviceId);
        }
        // A pane whose tab is missing has no workspace, even beside one with an empty id.
        const Tab* tab = found(tabs, pane.tabId);
        const std::string_view workspaceName =
            tab ? nameOf(found(workspaces, tab->workspaceId)) : "";
        timed.push_back(
            {pane.lastAssistantMessageAtUnixMs, std::move(pinId),
             InboxRunningRow{.deviceId = deviceId,
                             .paneId = pane.paneId,
                             .epoch = pane.epoch,
                             .title = Text::trimmed(pane.title).empty() ? std::string(untitledPane)
                                                                        : pane.title,
                             .engine = pane.engine,
                             .hostName = name,
                             .workspaceName = std::string(workspaceName),
                             .state = rowState(pane.ambient),
                             .isPinned = pinned}});
        return true;
    });
    std::ranges::stable_sort(timed, [](const Timed& a, const Timed& b) {
        if (a.time && b.time && *a.time != *b.time)
            return *a.time > *b.time;
        if (a.time.has_value() != b.time.has_value())
            return a.time.has_value();
        return a.id < b.id;
    });
    std::vector<InboxRunningRow> result;
    result.reserve(timed.size());
    for (Timed& each : timed)
        result.push_back(std::move(each.row));
    return result;
}

template <class Visit>
void InboxViewModel::forEachRunningPane(bool pinned, Visit&& visit) const {
    const auto& pins = pinnedIds_.value();
    // Without pins no pane is pinned, and no pin id needs to be made to tell.
    if (pinned && pins.empty())
        return;
    for (const auto& [deviceId, source] : sourcesInView()) {
        const std::string prefix = inboxHostKey(*deviceId) + ":";
        std::unordered_set<std::string_view> seen;
        for (const Pane& pane : source->panes) {
            if (pane.engine.empty() || pane.exit || !seen.insert(pane.paneId).second)
                continue;
            std::string pinId = prefix + pane.paneId;
            if (pins.contains(pinId) != pinned)
                continue;
            if (!visit(*deviceId, *source, pane, pinId))
                return;
        }
    }
}

std::vector<InboxHostChip> InboxViewModel::hostChips() const {
    const auto& filter = hostFilter_.value();
    std::vector<InboxHostChip> chips{{.title = "All", .isSelected = !filter.has_value()}};
    for (const HostsRow& row : readHosts_()) {
        chips.push_back({.deviceId = row.deviceId,
                         .title = row.displayName(),
                         .presence = row.presence,
                         .connection = row.connection,
                         .isSelected = filter == row.deviceId});
    }
    return chips;
}

std::string InboxViewModel::subtitle() const {
    sourcesRevision_.value();
    std::size_t sessions = 0;
    for (const auto& [deviceId, source] : sources_)
        sessions += countOfEach(source.sessions, &Session::sessionId);
    const auto hosts = static_cast<std::int64_t>(readHosts_().size());
    return HostsWording::counted(hosts, "host") + " · " +
           HostsWording::counted(static_cast<std::int64_t>(sessions), "session");
}

std::vector<InboxSection> InboxViewModel::sections(bool showsFirstPane, bool showsSetup,
                                                   bool showsNicknameOffer) const {
    // Whether each list has a row at all: found without making one, or naming a host.
    const auto hasRunningRow = [this](bool pinned) {
        bool found = false;
        forEachRunningPane(pinned, [&](const Bytes&, const Source&, const Pane&, std::string&) {
            found = true;
            return false;
        });
        return found;
    };
    const auto inView = sourcesInView();
    const bool needsYou = std::ranges::any_of(inView, [](const auto& host) {
        return std::ranges::any_of(host.second->attention, [](const Attention& item) {
            return item.kind == AttentionKind::needsYou;
        });
    });
    std::vector<InboxSection> shown;
    if (needsYou)
        shown.push_back(InboxSection::needsYou);
    if (showsFirstPane)
        shown.push_back(InboxSection::firstPane);
    if (showsSetup)
        shown.push_back(InboxSection::setup);
    if (hasRunningRow(true))
        shown.push_back(InboxSection::pinned);
    if (hasRunningRow(false))
        shown.push_back(InboxSection::running);
    if (showsNicknameOffer)
        shown.push_back(InboxSection::nicknameOffer);
    return shown;
}

void InboxViewModel::pin(const InboxRunningRow& row) {
    auto pins = pinnedIds_.value();
    pins.insert(row.id());
    setPins(std::move(pins));
}

void InboxViewModel::unpin(const InboxRunningRow& row) {
    auto pins = pinnedIds_.value();
    pins.erase(row.id());
    setPins(std::move(pins));
}

void InboxViewModel::setPins(std::set<std::string> pins) {
    if (pins == pinnedIds_.value())
        return;
    defaults_.set(pinnedRowsKey, std::vector<std::string>(pins.begin(), pins.end()));
    pinnedIds_ = std::move(pins);
}

void InboxViewModel::open(const InboxCard& card) {
    if (card.epoch)
        pendingOpen = OpenRequest{card.deviceId, card.paneId, *card.epoch};
}

void InboxViewModel::open(const InboxRunningRow& row) {
    open(row.deviceId, row.paneId, row.epoch);
}

void InboxViewModel::open(const Bytes& deviceId, const std::string& paneId, std::uint64_t epoch) {
    if (livePane(deviceId, paneId, epoch))
        pendingOpen = OpenRequest{deviceId, paneId, epoch};
}

std::optional<Pane> InboxViewModel::livePane(const InboxRunningRow& row) const {
    const Pane* pane = livePane(row.deviceId, row.paneId, row.epoch);
    return pane ? std::optional(*pane) : std::nullopt;
}

const Pane* InboxViewModel::livePane(const Bytes& deviceId, std::string_view paneId,
                                     std::uint64_t epoch) const {
    sourcesRevision_.value();
    const auto source = sources_.find(deviceId);
    if (source == sources_.end())
        return nullptr;
    const auto& panes = source->second.panes;
    const auto pane = std::ranges::find_if(panes, [&](const Pane& candidate) {
        return candidate.paneId == paneId && candidate.epoch == epoch && !candidate.exit;
    });
    return pane == panes.end() ? nullptr : &*pane;
}

} // namespace velmor
