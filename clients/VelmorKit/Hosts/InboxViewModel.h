#pragma once

#include "VelmorKit/Hosts/HostsRow.h"
#include "VelmorKit/Hosts/InboxItems.h"
#include "VelmorPlatform/UserDefaults.h"

#include <QProperty>

#include <functional>
#include <map>
#include <set>

namespace velmor {

/// One list across every paired host: the items that need the user, and the agent panes that run,
/// pinned or not. Each host's catalog lists are pushed in; the host rows are pulled from the host
/// list on each read. Every list is derived afresh on each read, so it is never stale. Pins last
/// in the user's defaults. Main thread only.
class InboxViewModel {
public:
    static constexpr std::string_view pinnedRowsKey = "inbox.pinnedRows";

    struct OpenRequest {
        Bytes deviceId;
        std::string paneId;
        std::uint64_t epoch = 0;

        bool operator==(const OpenRequest&) const = default;
    };

    using ReadHosts = std::function<std::vector<HostsRow>()>;

    /// Reads the pins once; a stored value of another type counts as none.
    InboxViewModel(ReadHosts hosts, UserDefaults& defaults);

    /// Replaces the host's lists, and unpins the panes that have become tombstones.
    void apply(const Bytes& deviceId, std::vector<Attention> attention,
               std::vector<Session> sessions, std::vector<Workspace> workspaces,
               std::vector<Tab> tabs, std::vector<Pane> panes);

    /// Forgets the host, its pins, and the filter when it named the host.
    void removeHost(const Bytes& deviceId);

    /// Any id is taken, known or not; none shows every host.
    void setHostFilter(std::optional<Bytes> deviceId);

    /// Newest first.
    std::vector<InboxCard> cards() const;
    /// The live agent panes, the latest to speak first.
    std::vector<InboxRunningRow> pinnedRows() const { return runningRows(true); }
    std::vector<InboxRunningRow> runningRows() const { return runningRows(false); }
    /// "All", then one chip for each paired host.
    std::vector<InboxHostChip> hostChips() const;
    /// "2 hosts · 1 session".
    std::string subtitle() const;
    std::vector<InboxSection> sections(bool showsFirstPane, bool showsSetup,
                                       bool showsNicknameOffer) const;

    void pin(const InboxRunningRow& row);
    void unpin(const InboxRunningRow& row);

    /// A card without an epoch opens nothing; one whose pane has ended still opens.
    void open(const InboxCard& card);
    void open(const InboxRunningRow& row);
    /// Only a live pane of that epoch.
    void open(const Bytes& deviceId, const std::string& paneId, std::uint64_t epoch);
    void clearPendingOpen() { pendingOpen = std::nullopt; }

    /// The pane of that id and epoch while it has not ended.
    std::optional<Pane> livePane(const InboxRunningRow& row) const;

    /// The pane the user asked to open, for the screen to go to.
    QProperty<std::optional<OpenRequest>> pendingOpen;

private:
    struct Source {
        std::vector<Attention> attention;
        std::vector<Session> sessions;
        std::vector<Workspace> workspaces;
        std::vector<Tab> tabs;
        std::vector<Pane> panes;

        bool operator==(const Source&) const = default;
    };

    std::vector<std::pair<const Bytes*, const Source*>> sourcesInView() const;
    std::vector<InboxRunningRow> runningRows(bool pinned) const;
    /// Calls `visit(deviceId, source, pane, pinId)` for each pane that makes a row of the list, in
    /// the hosts' and their panes' order, until it returns false.
    template <class Visit>
    void forEachRunningPane(bool pinned, Visit&& visit) const;
    std::string hostName(const std::vector<HostsRow>& rows, const Bytes& deviceId) const;
    const Pane* livePane(const Bytes& deviceId, std::string_view paneId, std::uint64_t epoch) const;
    void setPins(std::set<std::string> pins);

    ReadHosts readHosts_;
    UserDefaults& defaults_;
    QProperty<std::optional<Bytes>> hostFilter_;
    QProperty<std::set<std::string>> pinnedIds_;
    std::vector<Bytes> order_;
    std::map<Bytes, Source> sources_;
    /// Moves whenever `order_` or `sources_` change, so that what reads them is told.
    QProperty<std::uint64_t> sourcesRevision_{0};
};

} // namespace velmor
