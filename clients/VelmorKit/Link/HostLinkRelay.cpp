// The relay attempt: when it is set up, its channel, receive loop and bounded writer, its failure
// and retry, its life as a standby beside a LAN winner, and the handoff to it.

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorPlatform/Random.h"

namespace velmor {
namespace {

/// Gives the LAN dials a head start, longer when the user is not looking at this host.
constexpr Duration selectedSetupDelay = 250ms;
constexpr Duration unselectedSetupDelay = 500ms;
constexpr Duration discoveryRetryDelay = 1s;
constexpr Duration retryDelay = 3s;

} // namespace

void HostLink::scheduleWANSetup() {
    if (wanSetupStarted_)
        return;
    const Duration delay = networkPath_ == NetworkPath::offLAN ? Duration::zero()
                           : isSelected_                       ? selectedSetupDelay
                                                               : unselectedSetupDelay;
    wanTask_ = scheduler_.after(delay, guarded([this] { startWAN(); }));
}

void HostLink::startWAN() {
    if (!isStarted() || wanAttempt_ || networkPath_ == NetworkPath::unavailable ||
        wanSetupStarted_ || !options_.signalingURL)
        return;
    wanSetupStarted_ = true;
    if (!winnerKey_) {
        const auto run = run_.watch();
        showConnection(HostPresence::connecting, HostConnectionRoute::relay);
        if (!run)
            return;
    }
    const std::string key = "wan-" + randomUUID();
    wanTask_.cancel();
    wanConnectKey_ = key;
    wanConnect_ = options_.connectWAN(
        {*options_.signalingURL, host_.hostIdentityPublicKey, host_.deviceId},
        guarded([this, key](WANResult<std::shared_ptr<WANDirectSocket>> result) {
            finishWANConnect(key, std::move(result));
        }));
}

void HostLink::finishWANConnect(const std::string& key,
                                WANResult<std::shared_ptr<WANDirectSocket>> result) {
    // A connect that was abandoned reports nothing, even where its connector goes on.
    if (key != wanConnectKey_) {
        if (result)
            (*result)->cancel();
        return;
    }
    wanConnectKey_.clear();
    // The connect may be destroyed from inside its own completion.
    const auto finished = std::exchange(wanConnect_, nullptr);
    if (!result)
        return wanAttemptFailed(key);
    const std::shared_ptr<WANDirectSocket> socket = *result;
    if (!isStarted() || wanAttempt_) {
        socket->cancel();
        return;
    }
    std::unique_ptr<DeviceChannelProtocol> channel;
    try {
        channel = options_.makeRelayChannel(identity_, host_.hostIdentityPublicKey, host_.deviceId);
    } catch (const CoreCallError&) {
    }
    if (!channel) {
        socket->cancel();
        return wanAttemptFailed(key);
    }
    installWAN(std::make_shared<WANAttempt>(
        WANAttempt{.key = key, .socket = socket, .channel = std::move(channel)}));
}

void HostLink::installWAN(std::shared_ptr<WANAttempt> attempt) {
    if (wanAttempt_) {
        attempt->socket->cancel();
        return;
    }
    wanAttempt_ = attempt;
    // The socket may report from deep inside its own calls, so the link answers on a later turn.
    attempt->socket->writableObserver = [&scheduler = scheduler_, link = weak_from_this(),
                                         weak = std::weak_ptr(attempt)] {
        scheduler
            .post([link, weak] {
                const auto self = link.lock();
                const auto relay = weak.lock();
                if (self && relay && relay == self->wanAttempt_)
                    self->wanWritabilityChanged(relay);
            })
            .detach();
    };
    armWANReceive(attempt);
    drainWANOutbound(attempt);
}

void HostLink::wanWritabilityChanged(const std::shared_ptr<WANAttempt>& attempt) {
    const auto run = run_.watch();
    if (winnerKey_ == attempt->key) {
        showConnection(attempt->socket->canSend() ? HostPresence::connected
                                                  : HostPresence::connecting,
                       HostConnectionRoute::relay);
        if (!run)
            return;
    }
    refreshTransportWritable();
    if (run && attempt->authenticated && !attempt->transportId)
        beginRelayHandoff();
}

void HostLink::wanAttemptFailed(const std::string& key) {
    if (wanAttempt_ || !isStarted())
        return;
    wanSetupStarted_ = false;
    const auto run = run_.watch();
    if (!winnerKey_) {
        if (!attempts_.empty())
            showConnection(HostPresence::connecting, HostConnectionRoute::lan);
        else
            showConnection(HostPresence::unreachable, std::nullopt);
    }
    LinkDiag::log("WAN rendezvous failed " + key);
    if (run)
        scheduleWANRetry();
}

void HostLink::scheduleWANRetry() {
    if (!options_.signalingURL || !isStarted())
        return;
    const bool lanWinner = winnerKey_ && attempts_.contains(*winnerKey_);
    const bool standbyRetry = lanWinner && commandTransport();
    const bool discoveryRetry = !standbyRetry && browser_ && !session_.client() && !winnerKey_;
    if (!standbyRetry && !discoveryRetry)
        return;
    const Duration delay = discoveryRetry && isSelected_ ? discoveryRetryDelay : retryDelay;
    if (wanRetryTask_.isPending())
        return;
    wanRetryTask_ = scheduler_.after(delay, guarded([this] { startWAN(); }));
}

void HostLink::armWANReceive(std::shared_ptr<WANAttempt> attempt) {
    wanReadTask_.renew();
    readWAN(std::move(attempt), wanReadTask_.watch());
}

void HostLink::readWAN(std::shared_ptr<WANAttempt> attempt, Lifetime::Watch loop) {
    WANInbound& inbound = attempt->socket->inbound();
    // The socket keeps the reader, so the reader keeps the attempt only weakly.
    inbound.next(guarded([this, weak = std::weak_ptr(attempt), loop](WANResult<Bytes> message) {
        const auto attempt = weak.lock();
        if (!loop || !attempt)
            return;
        if (!message)
            return discardWAN(attempt);
        // A message for an attempt that was replaced is dropped.
        if (attempt == wanAttempt_)
            handleWANMessage(attempt, *message);
        if (loop)
            readWAN(attempt, loop);
    }));
}

void HostLink::handleWANMessage(const std::shared_ptr<WANAttempt>& attempt, const Bytes& message) {
    try {
        attempt->channel->receiveBytes(message);
    } catch (const CoreCallError&) {
        return discardWAN(attempt);
    }
    bool closed = false;
    pumpChannel(
        *attempt, [&] { return attempt == wanAttempt_; },
        [&](const Bytes& record, std::uint64_t transportId) {
            session_.route(record, transportId);
        },
        [&] {
            attempt->authenticated = true;
            VelmorTrace::mark("transport_connected", traceLabel());
            if (session_.client())
                return beginRelayHandoff();
            // The relay authenticated first: it opens the logical session.
            openSession(attempt, wanSender(attempt));
            drainWANOutbound(attempt);
        },
        [&] {
            closed = true;
            discardWAN(attempt);
        });
    if (closed)
        return;
    if (attempt == wanAttempt_)
        drainWANOutbound(attempt);
}

SessionClient::SendFrame HostLink::wanSender(const std::shared_ptr<WANAttempt>& attempt) {
    return [link = weak_from_this(), weak = std::weak_ptr(attempt)](ByteSpan bytes) {
        const auto self = link.lock();
        const auto attempt = weak.lock();
        if (!self || !attempt || attempt != self->wanAttempt_ || attempt->socket->cancelled())
            return false;
        try {
            attempt->channel->send(RecordChannel::control, bytes);
            self->drainWANOutbound(attempt);
        } catch (const CoreCallError&) {
            self->discardWAN(attempt);
        }
        return attempt == self->wanAttempt_ && self->session_.client() != nullptr;
    };
}

void HostLink::drainWANOutbound(const std::shared_ptr<WANAttempt>& attempt) {
    if (attempt != wanAttempt_)
        return;
    for (;;) {
        std::optional<Bytes> frame;
        try {
            frame = attempt->channel->nextOutbound();
        } catch (const CoreCallError&) {
            return discardWAN(attempt);
        }
        if (!frame)
            break;
        // A relay that can't keep up is dropped rather than buffered without limit.
        if (wanOutbound_.size() >= maxRelayQueueFrames ||
            frame->size() > maxRelayQueueBytes - wanOutboundBytes_)
            return discardWAN(attempt);
        wanOutboundBytes_ += frame->size();
        wanOutbound_.push_back(std::move(*frame));
    }
    if (!wanWriting_) {
        wanWriting_ = true;
        wanWriteTask_.renew();
        writeWAN(attempt, wanWriteTask_.watch());
    }
}

void HostLink::writeWAN(std::shared_ptr<WANAttempt> attempt, Lifetime::Watch writer) {
    if (attempt != wanAttempt_)
        return;
    if (wanOutbound_.empty()) {
        wanWriting_ = false;
        return;
    }
    Bytes frame = std::move(wanOutbound_.front());
    wanOutbound_.pop_front();
    wanOutboundBytes_ -= frame.size();
    // One send at a time, so frames leave in the order that the channel made them.
    auto sent = [this, weak = std::weak_ptr(attempt), writer](const WANResult<>& result) {
        const auto attempt = weak.lock();
        if (!writer || !attempt)
            return;
        if (!result)
            return discardWAN(attempt);
        writeWAN(attempt, writer);
    };
    attempt->socket->send(std::move(frame), guarded(std::move(sent)));
}

void HostLink::discardWAN(const std::shared_ptr<WANAttempt>& attempt) {
    if (attempt != wanAttempt_)
        return;
    const auto self = shared_from_this();
    const auto current = session_.client();
    const bool sessionLost =
        attempt->transportId && current && current->transportLost(*attempt->transportId);
    wanSetupStarted_ = false;
    wanAttempt_.reset();
    wanOutbound_.clear();
    wanOutboundBytes_ = 0;
    wanReadTask_.renew();
    wanWriteTask_.renew();
    wanWriting_ = false;
    attempt->socket->cancel();

    if (sessionLost)
        return loseLogicalSession();
    if (const auto& client = session_.client();
        client && holds<SessionClient::State::Closed>(client->state()))
        return loseLogicalSession();
    if (winnerKey_ == attempt->key) {
        if (const auto& client = session_.client();
            !client || holds<SessionClient::State::Idle>(client->state()))
            return loseLogicalSession();
        winnerKey_.reset();
    }
    scheduleWANRetry();
}

void HostLink::stopWANTasks() {
    wanTask_.cancel();
    wanConnect_.reset();
    wanConnectKey_.clear();
    wanRetryTask_.cancel();
    wanReadTask_.renew();
    wanWriteTask_.renew();
    wanWriting_ = false;
    wanOutbound_.clear();
    wanOutboundBytes_ = 0;
}

void HostLink::keepRelayStandby() {
    if (!options_.signalingURL)
        return retireRelay();
    if (wanAttempt_) {
        // A relay that carried the session is rebuilt as a fresh standby.
        if (wanAttempt_->transportId) {
            retireRelay();
            scheduleWANRetry();
        }
        return;
    }
    if (!wanSetupStarted_)
        scheduleWANSetup();
}

void HostLink::retireRelay() {
    wanSetupStarted_ = false;
    stopWANTasks();
    if (const auto relay = std::exchange(wanAttempt_, nullptr))
        relay->socket->cancel();
}

bool HostLink::wantsRelayHandoff() const {
    return winnerKey_ && attempts_.contains(*winnerKey_) && commandTransport() &&
           (suspectReason_ == SuspectReason::waiting || pathLeftLocalSinceWin_);
}

void HostLink::beginRelayHandoff() {
    if (!wanAttempt_)
        return startWAN();
    const std::shared_ptr<WANAttempt> relay = wanAttempt_;
    if (!wantsRelayHandoff() || !relay->authenticated || relay->transportId ||
        relay->socket->cancelled() || relay->socket->isRecovering())
        return;
    openSession(relay, wanSender(relay));
    drainWANOutbound(relay);
}

} // namespace velmor
