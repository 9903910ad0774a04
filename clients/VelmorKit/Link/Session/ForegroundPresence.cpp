#include "VelmorKit/Link/Session/ForegroundPresence.h"

#include <utility>

namespace velmor {

void ForegroundPresence::enterForeground() {
    locallyForeground_ = true;
    publishIfEligible();
    attemptResumeCompletion(false);
}

void ForegroundPresence::publishIfEligible() {
    if (!locallyForeground_)
        return;
    const auto transport = session_.decisionRelayTransport();
    if (!transport || transportId_ == transport)
        return;
    if (session_.writeBody(ClientPresence{true}, *transport)) {
        transportId_ = transport;
    } else {
        locallyForeground_ = false;
        transportId_.reset();
    }
}

void ForegroundPresence::reaffirm() {
    if (std::exchange(transportId_, std::nullopt))
        publishIfEligible();
}

bool ForegroundPresence::withdraw() {
    const auto published = std::exchange(transportId_, std::nullopt);
    locallyForeground_ = false;
    const auto transport = session_.decisionRelayTransport();
    if (!transport || transport != published)
        return true;
    return session_.writeBody(ClientPresence{false}, *transport).has_value();
}

void ForegroundPresence::reset() {
    locallyForeground_ = false;
    transportId_.reset();
}

std::optional<std::uint64_t>
ForegroundPresence::attemptResumeCompletion(bool initialDecisionsComplete) {
    if (session_.isClosed())
        return std::nullopt;
    const std::uint64_t seq = session_.nextSeq();
    const auto transportId = continuity_.prepareForegroundResumeCompletion(
        locallyForeground_, initialDecisionsComplete, seq);
    if (!transportId)
        return std::nullopt;
    const auto written = session_.writeBody(FrameBody::ForegroundResumeComplete{}, *transportId);
    continuity_.recordForegroundResumeCompletionWrite(*transportId, seq, written == seq);
    return written;
}

} // namespace velmor
