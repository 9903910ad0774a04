#include "VelmorKit/Hosts/HostMaintenanceViewModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

FrameBody body(const HostMaintenanceViewModel::Proposal& proposal) {
    using Model = HostMaintenanceViewModel;
    if (const auto* hooks = std::get_if<Model::HooksProposal>(&proposal)) {
        if (hooks->action == HookAction::remove)
            return UninstallHooks{hooks->engine, hooks->profilePath};
        return InstallHooks{hooks->engine, hooks->profilePath};
    }
    if (std::holds_alternative<Model::TamloUpdateProposal>(proposal))
        return FrameBody::TamloUpdate{};
    return FrameBody::UpdateDaemon{};
}

} // namespace

HostMaintenanceViewModel::HostMaintenanceViewModel(Scheduler& scheduler) : scheduler_(scheduler) {}

void HostMaintenanceViewModel::apply(const CatalogSnapshot& snapshot) {
    std::vector<HookRow> rows;
    if (snapshot.hooks) {
        for (const HookProfile& profile : snapshot.hooks->profiles)
            rows.push_back({profile});
    }
    const UpdateGroup group;
    hooks = firstOfEach(std::move(rows), &HookRow::id);
    tamlo = snapshot.tamlo;
    daemon = snapshot.daemon;
    // A snapshot numbered 0 never counts as seen, nor does one that is old or repeated.
    if (snapshot.snapshotSeq == 0 ||
        (lastObservedSnapshotSequence_ && *lastObservedSnapshotSequence_ >= snapshot.snapshotSeq))
        return;
    lastObservedSnapshotSequence_ = snapshot.snapshotSeq;
    completeAfterCorrelatedStatus();
}

void HostMaintenanceViewModel::arm(Proposal proposal) {
    if (!pending.value())
        armed = std::move(proposal);
}

void HostMaintenanceViewModel::confirm() {
    if (!armed.value() || pending.value() || !send_)
        return;
    const Proposal proposal = *armed.value();
    if (std::holds_alternative<DaemonUpdateProposal>(proposal) && !daemonUpdateAllowed())
        return;
    armed = std::nullopt;
    const auto watch = lifetime_.watch();
    const auto sequence = send_(body(proposal));
    if (!watch)
        return;
    if (!sequence) {
        statusMessage = std::string(outcomeUnknown);
        return;
    }
    const UpdateGroup group;
    pending = proposal;
    pendingSequence_ = *sequence;
    receivedCorrelatedAck_ = false;
    snapshotSequenceAtCorrelatedAck_.reset();
    outcomeDeadline_ = scheduler_.after(outcomeDeadline, lifetime_.guard([this, sent = *sequence] {
        if (pendingSequence_ != sent)
            return;
        const UpdateGroup expired;
        statusMessage = std::string(outcomeUnknown);
        clearPending();
    }));
}

void HostMaintenanceViewModel::receive(const Ack& ack) {
    if (!pendingSequence_ || *pendingSequence_ != ack.inReplyTo)
        return;
    const UpdateGroup group;
    statusMessage = ack.statusMessage;
    receivedCorrelatedAck_ = true;
    snapshotSequenceAtCorrelatedAck_ = lastObservedSnapshotSequence_;
    completeAfterCorrelatedStatus();
}

void HostMaintenanceViewModel::receive(const ErrorFrame& error) {
    if (!pendingSequence_ || *pendingSequence_ != error.inReplyTo)
        return;
    const UpdateGroup group;
    statusMessage = error.message;
    clearPending();
}

void HostMaintenanceViewModel::transportLost() {
    lastObservedSnapshotSequence_.reset();
    if (!pendingSequence_)
        return;
    const UpdateGroup group;
    statusMessage = std::string(outcomeUnknown);
    clearPending();
}

bool HostMaintenanceViewModel::daemonUpdateAllowed() const {
    const auto& verdict = compatibility.value();
    if (verdict && verdict->kind == ProtocolCompatibilityKind::daemonTooOld &&
        verdict->maintenanceUpdateSupported)
        return true;
    const auto& status = daemon.value();
    return status && status->compatibility == DaemonCompatibility::compatible &&
           status->updateAvailable && status->maintenanceUpdateSupported;
}

// The ack alone proves only that the host took the frame; a snapshot newer than any seen by then
// shows what it did.
void HostMaintenanceViewModel::completeAfterCorrelatedStatus() {
    if (pendingSequence_ && receivedCorrelatedAck_ && lastObservedSnapshotSequence_ &&
        (!snapshotSequenceAtCorrelatedAck_ ||
         *snapshotSequenceAtCorrelatedAck_ < *lastObservedSnapshotSequence_))
        clearPending();
}

void HostMaintenanceViewModel::clearPending() {
    outcomeDeadline_.cancel();
    pending = std::nullopt;
    pendingSequence_.reset();
    receivedCorrelatedAck_ = false;
    snapshotSequenceAtCorrelatedAck_.reset();
}

} // namespace velmor
