#include "VelmorKit/Mac/Local/MacPairModel.h"

#include "VelmorKit/Mac/Local/MacPairedDevice.h"
#include "VelmorPlatform/CompleteLater.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

const LocalPairOffer* offerIn(const LocalControlResult& result) {
    const auto* reply = std::get_if<LocalControlResult::PairOffer>(&result);
    return reply ? &reply->offer : nullptr;
}

} // namespace

MacPairModel::MacPairModel(Scheduler& scheduler, LocalControlClient& client, Duration pollInterval)
    : scheduler_(scheduler), client_(client), pollInterval_(pollInterval) {}

bool MacPairModel::isLive() const {
    return holds<Phase::Waiting>(phase()) || holds<Phase::Confirm>(phase());
}

std::string MacPairModel::deviceDisplayName() const {
    return deviceLabel().empty() ? std::string(MacPairedDevice::defaultName) : deviceLabel();
}

void MacPairModel::start(Completion<> done) {
    const UpdateGroup group;
    leaveOffer(Phase::Idle{});
    confirmRefusalMessage_ = std::nullopt;
    request(
        LocalRequestBody::PairStart{},
        [this](const LocalControlResult& result) {
            const LocalPairOffer* offer = offerIn(result);
            offer ? apply(*offer) : leaveOffer(Phase::Ended{});
            pollIfLive();
        },
        std::move(done));
}

void MacPairModel::refreshOnce(Completion<> done) {
    if (pairingId_.empty() || !isLive())
        return completeLater(scheduler_, std::move(done));
    request(
        LocalRequestBody::PairView{pairingId_},
        [this](const LocalControlResult& result) {
            const LocalPairOffer* offer = offerIn(result);
            offer ? apply(*offer) : pollFailed(result);
        },
        std::move(done));
}

void MacPairModel::pollFailed(const LocalControlResult& result) {
    if (const auto* refused = std::get_if<LocalControlResult::Refused>(&result)) {
        return leaveOffer(
            Phase::Ended{refused->message.empty() ? "refused by duvidud" : refused->message});
    }
    if (++failedPolls_ < failedPollsBeforeEnding)
        return;
    leaveOffer(Phase::Ended{std::string(stoppedAnsweringReason)});
    notify(onServiceLost);
}

void MacPairModel::confirm(Completion<> done) {
    if (pairingId_.empty() || !holds<Phase::Confirm>(phase()))
        return completeLater(scheduler_, std::move(done));
    request(
        LocalRequestBody::PairConfirm{pairingId_, deviceFingerprint()},
        [this](const LocalControlResult& result) {
            if (const LocalPairOffer* offer = offerIn(result)) {
                confirmRefusalMessage_ = std::nullopt;
                apply(*offer);
            } else {
                confirmRefusalMessage_ = result.failureText();
            }
        },
        std::move(done));
}

void MacPairModel::cancel(Completion<> done) {
    if (pairingId_.empty()) {
        completeLater(scheduler_, std::move(done));
        return leaveOffer(Phase::Ended{});
    }
    disownReplies();
    request(
        LocalRequestBody::PairCancel{pairingId_},
        [this](const LocalControlResult&) { leaveOffer(Phase::Ended{}); }, std::move(done));
}

void MacPairModel::expire(Date now) {
    if (isLive() && expiresAt() && now >= *expiresAt())
        leaveOffer(Phase::Ended{"expired"});
}

void MacPairModel::request(LocalRequestBody body,
                           std::function<void(const LocalControlResult&)> handle,
                           Completion<> done) {
    client_.send(std::move(body), [isCurrent = offer_.watch(), handle = std::move(handle),
                                   done = std::move(done)](const LocalControlResult& result) {
        if (isCurrent) {
            // Observers run last, so one that starts or cancels finds the model settled.
            const UpdateGroup group;
            handle(result);
        }
        notify(done);
    });
}

void MacPairModel::apply(const LocalPairOffer& offer) {
    failedPolls_ = 0;
    pairingId_ = offer.pairingId;
    hostFingerprint_ = offer.hostFingerprint;
    switch (offer.phase) {
    case LocalPairPhase::waiting:
        phase_ = Phase(Phase::Waiting{});
        qrPayload_ = offer.qrPayload;
        manualCode_ = offer.manualCode;
        expiresAt_ = dateFromUnixMs(offer.expiresAtUnixMs);
        sasWords_ = std::vector<std::string>();
        deviceFingerprint_ = std::string();
        deviceLabel_ = std::string();
        return;
    case LocalPairPhase::confirm:
        phase_ = Phase(Phase::Confirm{});
        sasWords_ = offer.sasWords;
        break;
    case LocalPairPhase::paired:
        disownReplies();
        phase_ = Phase(Phase::Paired{});
        pairedDeviceId_ = offer.deviceId;
        break;
    case LocalPairPhase::ended:
        return leaveOffer(Phase::Ended{offer.endedReason});
    case LocalPairPhase::unspecified:
        return leaveOffer(Phase::Ended{});
    }
    // A phone has answered, so the codes have done their work.
    qrPayload_ = std::string();
    manualCode_ = std::string();
    deviceFingerprint_ = offer.deviceFingerprint;
    deviceLabel_ = offer.deviceLabel;
}

void MacPairModel::leaveOffer(Phase phase) {
    const UpdateGroup group;
    disownReplies();
    pairingId_.clear();
    failedPolls_ = 0;
    phase_ = std::move(phase);
    qrPayload_ = std::string();
    manualCode_ = std::string();
}

void MacPairModel::disownReplies() {
    pollTask_.cancel();
    offer_.renew();
}

void MacPairModel::pollIfLive() {
    if (!isLive())
        return;
    pollTask_ = scheduler_.after(pollInterval_,
                                 [this] { refreshOnce(offer_.guard([this] { pollIfLive(); })); });
}

} // namespace velmor
