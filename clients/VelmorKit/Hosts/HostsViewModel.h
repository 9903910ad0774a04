#pragma once

#include "VelmorKit/Hosts/HostsRow.h"

#include <QProperty>

#include <functional>
#include <map>

namespace velmor {

/// The hosts this phone has paired with: the list's rows, its subtitle, the one offer to name a
/// verified host, and adding, renaming and forgetting hosts. It keeps the hosts in the store and
/// learns what is live about them from the caller; it never talks to a host. Every per-host entry
/// is keyed by the host's identity key, which the interface calls its device id. Each change is
/// applied to the list as it is stored now, so that none is lost to another copy that shares the
/// store, and the model then shows the stored list: it learns of another copy's changes at its own
/// next one. Store failures never reach the caller: the list in memory keeps each change, and the
/// next change that reaches the store brings it along. Main thread only.
class HostsViewModel {
public:
    using Row = HostsRow;
    using Clock = std::function<Date()>;
    /// Moves an unreadable paired-hosts file out of the way of the next save.
    using SetAside = std::function<SystemResult<>()>;

    static constexpr std::size_t nicknameLimit = 64;
    /// A character may carry any number of marks, so a nickname is bounded in bytes too, far
    /// inside what the stored list may take.
    static constexpr std::size_t nicknameMostBytes = 1024;

    /// Loads the hosts. `setAside` is how a file that can't be read is kept from being written
    /// over; without it, such a file is never saved over.
    HostsViewModel(PairedHostStoring& store, Clock now, SetAside setAside = {});

    /// Renames the file at that path to a sibling whose name tells when it was set aside.
    static SetAside renamingAside(std::string hostsFilePath, Clock now);

    /// The rows change whenever the hosts do, so reading them tells what reads the hosts.
    const std::vector<PairedHost>& pairedHosts() const {
        rows.value();
        return hosts_;
    }
    /// "3 paired · 1 connected".
    std::string subtitle() const;
    std::optional<Row> nicknameOfferHost() const;

    /// A host already stored is left as it is, and one that is shown but that another copy has
    /// forgotten is stored again.
    void add(PairedHost host);
    /// Trimmed and cut to `nicknameLimit` characters and then to whole characters within
    /// `nicknameMostBytes`; an empty one clears the nickname.
    void setNickname(const std::optional<std::string>& nickname, const Bytes& deviceId);
    void applyVerifiedPeer(const Peer& peer, const Bytes& deviceId);
    void apply(const CatalogSnapshot& snapshot, const Bytes& deviceId);
    void updatePresence(HostPresence presence, const Bytes& deviceId);
    void updateConnection(const HostConnectionStatus& status, const Bytes& deviceId);
    void remove(const Bytes& deviceId);

    /// Shows the offer for the host that `nicknameOfferHost` names, once an installation.
    void noteNicknameOffered();
    void dismissNicknameOffer();

    /// One row a stored host, in stored order.
    QProperty<std::vector<Row>> rows;
    /// Never goes back to false.
    QProperty<bool> hasCompletedPairing{false};

private:
    /// Every row, for a change of the hosts themselves.
    void rebuildRows();
    /// The row of that host alone, for a change that touches no other.
    void rebuildRow(const Bytes& deviceId);
    Row rowOf(const PairedHost& host);
    /// The picture of a host with machine facts, read from the store only when it may have
    /// changed.
    std::optional<Shared<Bytes>> pictureOf(const PairedHost& host);
    /// `edit` must hold what it needs by value, since it may be applied again later.
    void changeHost(const Bytes& deviceId, std::function<void(PairedHost&)> edit);
    /// Applies `edit` to the hosts in memory and then to those in the store.
    void change(PairedHostStoring::Change edit);
    /// Hands the changes not yet stored to the store, and takes over the list it then holds.
    void store();

    PairedHostStoring& store_;
    Clock now_;
    SetAside setAside_;

    std::vector<PairedHost> hosts_;
    std::map<Bytes, HostPresence> presence_;
    std::map<Bytes, HostConnectionStatus> connections_;
    std::map<Bytes, Date> offlineSince_;
    std::map<Bytes, std::string> operatingSystems_;
    std::map<Bytes, HostSnapshotFacts> snapshots_;
    /// The pictures as last read, each held once and shared with the rows. A host's catalogs and
    /// presence come often and leave its picture alone; only its peer, republished after each new
    /// picture, makes the store be read again.
    std::map<Bytes, std::optional<Shared<Bytes>>> pictures_;
    /// Observed, so that what shows the offer is told when it is made or dismissed.
    QProperty<std::optional<Bytes>> offeredNicknameHostId_;
    QProperty<bool> nicknameAlreadyOffered_{false};

    /// The changes that the store hasn't taken yet, oldest first.
    std::vector<PairedHostStoring::Change> unstored_;
};

} // namespace velmor
