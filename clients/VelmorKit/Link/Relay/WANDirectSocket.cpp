#include "VelmorKit/Link/Relay/WANDirectSocket.h"

#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorKit/Link/Relay/WANRemoteChecks.h"

#include <fmt/core.h>

#include <algorithm>

namespace velmor {
namespace {

constexpr std::string_view channelLabel = "velmor-v1";
constexpr std::size_t largestMessage = 16'384;
constexpr std::size_t mostUnreadMessages = 64;
constexpr std::uint64_t bufferCeiling = 1'048'576;
constexpr Duration bufferWait = 5s;
constexpr Duration bufferPollInterval = 10ms;
constexpr Duration openWait = 30s;
constexpr Duration openPollInterval = 20ms;
/// A connection offered a TURN server that has neither connected nor gathered a relayed candidate
/// by now has met a server that doesn't answer; its ICE agent backs off for half a minute before
/// it gives up. Given up now, the connect is tried again from scratch, so that a path that comes
/// back is found within seconds. A TURN server that answers at all allocates within a second or
/// two. Without a TURN server that the connection can use no relayed candidate can come, and a
/// direct path has the whole open wait.
constexpr Duration relayedCandidateWait = 6s;

bool offersUsableTURN(const Network& network, const PeerConfiguration& configuration) {
    return std::ranges::any_of(configuration.iceServers, [&](const ICEServer& server) {
        return std::ranges::any_of(server.urls, [&](const std::string& url) {
            return (url.starts_with("turn:") || url.starts_with("turns:")) &&
                   !network.whyICEURLIsLeftOut(url);
        });
    });
}

Task completeSoon(Scheduler& scheduler, Completion<WANResult<>> done, WANResult<> result) {
    return scheduler.post([done = std::move(done), result = std::move(result)] { done(result); });
}

} // namespace

std::unique_ptr<WANConnectSequence> WANDirectSocket::connect(Scheduler& scheduler, Network& network,
                                                             WANConnectRequest request,
                                                             WANConnectSequence::Done done) {
    return std::make_unique<WANConnectSequence>(scheduler, network, std::move(request),
                                                std::move(done));
}

WANDirectSocket::WANDirectSocket(Scheduler& scheduler, Network& network,
                                 const PeerConfiguration& configuration,
                                 Duration disconnectionGrace)
    : scheduler_(scheduler), disconnectionGrace_(disconnectionGrace), createdAt_(scheduler.now()),
      waitsForRelayedCandidate_(offersUsableTURN(network, configuration)),
      peerConnection_(network.makePeerConnection(configuration)),
      inbound_(scheduler, mostUnreadMessages), trickle_(scheduler, *this) {
    if (!peerConnection_)
        return;
    peerConnection_->onICEState = [this](auto state) { handleICEState(state); };
    peerConnection_->onCandidate = [this](const auto& local) {
        hasRelayedCandidate_ = hasRelayedCandidate_ || local.sdp.contains(" typ relay");
        trickle_.offerLocalCandidate(local);
    };
    peerConnection_->onGatheringComplete = [this] { trickle_.endLocalCandidates(); };
    peerConnection_->onPathUnwatched = [](std::string_view missing) {
        LinkDiag::warn(fmt::format("the relay's path can't be watched here ({} not found): a path "
                                   "that stops carrying is told only when ICE gives it up",
                                   missing));
    };

    dataChannel_ = peerConnection_->createDataChannel(channelLabel);
    if (!dataChannel_)
        return;
    dataChannel_->onState = [this](auto state) { handleChannelState(state); };
    dataChannel_->onMessage = [this](auto message) { handleMessage(std::move(message)); };
}

void WANDirectSocket::makeOffer(Completion<WANResult<std::string>> done) {
    const auto giveDescription = [this, done = std::move(done)](const WANResult<>& result) {
        if (!result)
            return done(wanFailure(result.error()));
        std::string sdp = peerConnection_->localDescription();
        sdp.empty() ? done(wanFailure(WANDirectError::transport)) : done(std::move(sdp));
    };
    if (!beginStep(giveDescription))
        return;
    peerConnection_->createOffer([this](PeerConnection::Result<std::string> offer) {
        if (!offer)
            finishStep(wanFailure(WANFailure::Platform{offer.error()}));
        else if (offer->empty())
            finishStep(wanFailure(WANDirectError::transport));
        else
            peerConnection_->setLocalDescription(std::move(*offer), stepCompletion());
    });
}

void WANDirectSocket::acceptAnswer(std::string sdp, Completion<WANResult<>> done) {
    if (!peerConnection_ ||
        !WANRemoteChecks::checkAnswer(peerConnection_->localDescription(), sdp)) {
        step_ = std::move(done);
        failStepSoon(WANDirectError::transport);
    } else if (beginStep(std::move(done))) {
        peerConnection_->setRemoteDescription(std::move(sdp), stepCompletion());
    }
}

void WANDirectSocket::acceptCandidate(const WANTrickleCandidate& candidate,
                                      Completion<WANResult<>> done) {
    if (!WANRemoteChecks::checkCandidate(candidate)) {
        step_ = std::move(done);
        return failStepSoon(WANDirectError::transport);
    }
    if (!beginStep(std::move(done)))
        return;
    peerConnection_->addCandidate(
        {*candidate.candidate, candidate.sdpMLineIndex.value_or(0), candidate.sdpMid},
        stepCompletion());
}

bool WANDirectSocket::beginStep(Completion<WANResult<>> done) {
    step_ = std::move(done);
    if (peerConnection_ && !cancelled_)
        return true;
    failStepSoon(WANDirectError::disconnected);
    return false;
}

Completion<PeerConnection::Result<>> WANDirectSocket::stepCompletion() {
    return [this](const PeerConnection::Result<>& result) {
        finishStep(result ? WANResult<>() : wanFailure(WANFailure::Platform{result.error()}));
    };
}

void WANDirectSocket::finishStep(WANResult<> result) {
    notify(std::exchange(step_, nullptr), std::move(result));
}

void WANDirectSocket::failStepSoon(WANDirectError error) {
    if (step_)
        stepFailure_ = completeSoon(scheduler_, std::exchange(step_, nullptr), wanFailure(error));
}

void WANDirectSocket::waitForOpen(Completion<WANResult<>> done) {
    if (dataChannel_)
        return pollOpen(scheduler_.now() + openWait, std::move(done));
    openPoll_ = completeSoon(scheduler_, std::move(done), wanFailure(WANDirectError::disconnected));
}

void WANDirectSocket::pollOpen(Instant deadline, Completion<WANResult<>> done) {
    if (isOpen()) {
        openPoll_ = completeSoon(scheduler_, std::move(done), {});
    } else if (cancelled_ || dataChannel_->state() == DataChannel::State::closed ||
               scheduler_.now() >= deadline ||
               (waitsForRelayedCandidate_ && !iceConnected_ && !hasRelayedCandidate_ &&
                scheduler_.now() >= createdAt_ + relayedCandidateWait)) {
        openPoll_ =
            completeSoon(scheduler_, std::move(done), wanFailure(WANDirectError::openingFailed));
    } else {
        openPoll_ =
            scheduler_.after(openPollInterval, [this, deadline, done = std::move(done)]() mutable {
                pollOpen(deadline, std::move(done));
            });
    }
}

void WANDirectSocket::send(Bytes bytes, Completion<WANResult<>> done) {
    writeChunks({.bytes = std::move(bytes), .done = std::move(done)});
}

void WANDirectSocket::writeChunks(Write write) {
    while (write.offset < write.bytes.size() && (write.deadline ? isOpen() : canSend())) {
        // A path that stopped carrying packets takes nothing more; what waits is held until it
        // carries again, or the socket ends.
        if (isRecovering() && isOpen()) {
            write.deadline.reset();
            held_ = std::move(write);
            return;
        }
        if (dataChannel_->bufferedAmount() > bufferCeiling) {
            if (!write.deadline)
                write.deadline = scheduler_.now() + bufferWait;
            if (scheduler_.now() >= *write.deadline)
                break;
            write_ =
                scheduler_.after(bufferPollInterval, [this, write = std::move(write)]() mutable {
                    writeChunks(std::move(write));
                });
            return;
        }

        const std::size_t size = std::min(largestMessage, write.bytes.size() - write.offset);
        if (!canSend() || !dataChannel_->send(ByteSpan(write.bytes).subspan(write.offset, size)))
            break;
        write.offset += size;
        write.deadline.reset();
    }

    if (write.offset < write.bytes.size() && !cancelled_ && isRecovering() && isOpen()) {
        write.deadline.reset();
        held_ = std::move(write);
        return;
    }
    const bool isWritten = dataChannel_ && write.offset == write.bytes.size();
    write_ = completeSoon(scheduler_, std::move(write.done),
                          isWritten ? WANResult<>() : wanFailure(WANDirectError::disconnected));
}

std::uint64_t WANDirectSocket::bufferedAmount() const {
    return dataChannel_ ? dataChannel_->bufferedAmount() : 0;
}

bool WANDirectSocket::isOpen() const {
    return dataChannel_ && dataChannel_->state() == DataChannel::State::open;
}

void WANDirectSocket::cancel(WANDirectError reason) {
    end(reason, false);
}

void WANDirectSocket::cancelDelivering() {
    end(WANDirectError::disconnected, true);
}

void WANDirectSocket::end(WANDirectError reason, bool delivers) {
    inbound_.finish(reason);
    if (std::exchange(cancelled_, true))
        return;
    trickle_.finishSignaling();
    recovery_.cancel();
    if (auto held = std::exchange(held_, std::nullopt))
        write_ = completeSoon(scheduler_, std::move(held->done),
                              wanFailure(WANDirectError::disconnected));
    failStepSoon(WANDirectError::disconnected);
    if (dataChannel_)
        dataChannel_->close();
    if (peerConnection_)
        delivers ? peerConnection_->closeDelivering() : peerConnection_->close();
    notify(std::exchange(writableObserver, nullptr));
}

void WANDirectSocket::handleMessage(DataChannel::Message message) {
    if (!message.isBinary || message.data.size() > largestMessage ||
        !inbound_.yield(std::move(message.data)))
        cancel(WANDirectError::transport);
}

void WANDirectSocket::handleChannelState(DataChannel::State state) {
    const auto self = shared_from_this();
    notify(writableObserver);
    if (state == DataChannel::State::closed)
        cancel();
}

void WANDirectSocket::handleICEState(PeerConnection::ICEState state) {
    using enum PeerConnection::ICEState;
    switch (state) {
    case new_:
    case checking:
        break;
    case connected:
    case completed:
        iceConnected_ = true;
        recovery_.cancel();
        if (auto held = std::exchange(held_, std::nullopt)) {
            write_ = scheduler_.post(
                [this, held = std::move(*held)]() mutable { writeChunks(std::move(held)); });
        }
        break;
    case disconnected:
        iceConnected_ = false;
        if (!isRecovering())
            recovery_ = scheduler_.after(disconnectionGrace_, [this] { cancel(); });
        break;
    case failed:
    case closed:
        return cancel();
    }
    notify(writableObserver);
}

} // namespace velmor
