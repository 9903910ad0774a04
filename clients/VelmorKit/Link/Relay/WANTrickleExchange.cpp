#include "VelmorKit/Link/Relay/WANTrickleExchange.h"

#include "VelmorKit/Link/Relay/WANDirectSocket.h"
#include "VelmorKit/Link/Relay/WANSignalingMessage.h"

namespace velmor {

void WANTrickleExchange::retainSignaling(std::shared_ptr<WANSignalingSocket> signaling,
                                         Instant deadline) {
    signaling_ = std::move(signaling);
    retention_ = scheduler_.after(deadline - scheduler_.now(), [this] { end(); });
}

void WANTrickleExchange::startCandidateWriter() {
    isWriting_ = true;
    writeCandidates();
}

void WANTrickleExchange::startCandidateReader(WANTrickleBudget budget) {
    remoteBudget_ = budget;
    if (signaling_)
        readCandidate();
}

void WANTrickleExchange::offerLocalCandidate(const ICECandidate& candidate) {
    if (std::in_range<std::uint16_t>(candidate.sdpMLineIndex))
        offer({candidate.sdp, candidate.sdpMid, std::uint16_t(candidate.sdpMLineIndex)});
    else
        end();
}

void WANTrickleExchange::finishSignaling() {
    signalingFinished_ = true;
    localCandidates_.cancel();
    retention_.cancel();
    lifetime_.renew();
    if (const auto signaling = std::exchange(signaling_, nullptr))
        signaling->cancel();
}

void WANTrickleExchange::offer(WANTrickleCandidate candidate) {
    if (!localCandidates_.yield(std::move(candidate)))
        end();
    else if (isWriting_)
        writeCandidates();
}

void WANTrickleExchange::writeCandidates() {
    while (const auto candidate = localCandidates_.next()) {
        if (!signaling_->send(WANSignalingMessage::encodeCandidate(*candidate)))
            return end();
    }
}

void WANTrickleExchange::readCandidate() {
    signaling_->receive(lifetime_.guard([this](const WANResult<Bytes>& message) {
        if (!message)
            return end();
        const auto candidate = WANSignalingMessage::decodeCandidate(*message, remoteBudget_);
        if (!candidate)
            return end();
        if (candidate->isEndMarker())
            return;
        transport_.acceptCandidate(*candidate, lifetime_.guard([this](const WANResult<>& added) {
            added ? readCandidate() : end();
        }));
    }));
}

void WANTrickleExchange::end() {
    if (signalingFinished_)
        return;
    if (transport_.isOpen())
        finishSignaling();
    else
        transport_.cancel(WANDirectError::openingFailed);
}

} // namespace velmor
