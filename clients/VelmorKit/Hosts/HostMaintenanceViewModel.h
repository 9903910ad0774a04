#pragma once

#include "VelmorKit/Common/FrameSender.h"
#include "VelmorKit/Common/HookRow.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <QProperty>

#include <variant>

namespace velmor {

/// Asks one host to change itself: a profile's hooks, the multiplexer, or the service. The user
/// arms a proposal and then confirms it; one request is in flight at a time. A request is done
/// only once the host has acknowledged exactly its frame and then sent a newer catalog snapshot.
/// One whose fate can't be proven ends as "Outcome unknown" and is never sent again by itself.
/// Main thread only.
class HostMaintenanceViewModel {
public:
    static constexpr Duration outcomeDeadline = 60s;
    static constexpr std::string_view outcomeUnknown = "Outcome unknown";

    struct HooksProposal {
        HookEngine engine = HookEngine::unspecified;
        std::string profilePath;
        HookAction action = HookAction::install;

        bool operator==(const HooksProposal&) const = default;
    };
    struct TamloUpdateProposal {
        bool operator==(const TamloUpdateProposal&) const = default;
    };
    struct DaemonUpdateProposal {
        bool operator==(const DaemonUpdateProposal&) const = default;
    };
    using Proposal = std::variant<HooksProposal, TamloUpdateProposal, DaemonUpdateProposal>;

    explicit HostMaintenanceViewModel(Scheduler& scheduler);

    /// The hook rows and states of the snapshot; a newer snapshot may complete the request.
    void apply(const CatalogSnapshot& snapshot);
    void apply(const ProtocolCompatibility& verdict) { compatibility = verdict; }
    void bind(FrameSender send) { send_ = std::move(send); }

    /// Only while nothing is pending.
    void arm(Proposal proposal);
    void cancel() { armed = std::nullopt; }
    /// Sends the armed proposal. A service update that isn't allowed stays armed, unsent.
    void confirm();

    /// Replies to any other frame are ignored.
    void receive(const Ack& ack);
    void receive(const ErrorFrame& error);
    void transportLost();

    QProperty<std::vector<HookRow>> hooks;
    QProperty<std::optional<TamloState>> tamlo;
    QProperty<std::optional<DaemonStatus>> daemon;
    QProperty<std::optional<ProtocolCompatibility>> compatibility;
    QProperty<std::optional<Proposal>> pending;
    QProperty<std::optional<Proposal>> armed;
    QProperty<std::string> statusMessage;

private:
    bool daemonUpdateAllowed() const;
    void completeAfterCorrelatedStatus();
    void clearPending();

    Scheduler& scheduler_;
    FrameSender send_;
    std::optional<std::uint64_t> pendingSequence_;
    bool receivedCorrelatedAck_ = false;
    /// The highest nonzero snapshot number since start or since the transport was lost.
    std::optional<std::uint64_t> lastObservedSnapshotSequence_;
    std::optional<std::uint64_t> snapshotSequenceAtCorrelatedAck_;
    Task outcomeDeadline_;
    Lifetime lifetime_;
};

} // namespace velmor
