// The relay attempt: when it is set up, its channel, receive loop and bounded writer, its failure
// and retry, its life as a standby beside a LAN winner, and the handoff to it.

#include "VelmorKit/Link/RelayLink.h"

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorPlatform/Random.h"

#include <fmt/core.h>

namespace velmor {
namespace {

/// Gives the LAN dials a head start, longer when the user is not looking at this host.
constexpr Duration selectedSetupDelay = 250ms;
constexpr Duration unselectedSetupDelay = 500ms;
constexpr Duration discoveryRetryDelay = 1s;
constexpr Duration retryDelay = 3s;
/// How long the data channel of a relay let go may pass on nothing of what it buffers: as long as
/// the socket waits for room in it before it gives up a write.
constexpr Duration flushWait = 5s;
constexpr Duration flushPollInterval = 10ms;

/// What failed, for the trail. A platform's reason is its own text and may name hosts, but never a
/// credential.
std::string whatFailed(const WANFailure& failure) {
    const std::variant<WANDirectError, WANFailureCases::Cancelled, WANFailureCases::Decoding,
                       WANFailureCases::Platform>& cases = failure;
    return match(
        cases,
        [](WANDirectError error) -> std::string {
            switch (error) {
            case WANDirectError::invalidConfiguration:
                return "the ICE configuration or the connect's arguments were refused";
            case WANDirectError::transport:
                return "the signaling service or the host sent what the relay refuses";
            case WANDirectError::disconnected:
                return "the connection ended before it opened";
            case WANDirectError::openingFailed:
                return "the data channel did not open";
            }
            return "unknown";
        },
        [](const WANFailureCases::Cancelled&) -> std::string {
            return "the connect ran out of time or was given up";
        },
        [](const WANFailureCases::Decoding&) -> std::string {
            return "a signaling message had the wrong shape";
        },
        [](const WANFailureCases::Platform& platform) { return platform.reason; });
}

} // namespace

void RelayLink::scheduleSetup() {
    if (setupStarted_)
        return;
    const Duration delay = link_.networkPath_ == LinkNetworkPath::offLAN ? Duration::zero()
                           : link_.isSelected_                           ? selectedSetupDelay
                                                                         : unselectedSetupDelay;
    setupTask_ = link_.scheduler_.after(delay, link_.guarded([this] { start(); }));
}

void RelayLink::start() {
    if (!link_.isStarted() || attempt_ || link_.networkPath_ == LinkNetworkPath::unavailable ||
        setupStarted_ || !link_.options_.signalingURL)
        return;
    setupStarted_ = true;
    if (!link_.winner_.key()) {
        const auto run = link_.run_.watch();
        link_.showConnection(HostPresence::connecting, HostConnectionRoute::relay);
        if (!run)
            return;
    }
    setupTask_.cancel();
    connect();
}

void RelayLink::connect() {
    const std::string key = "wan-" + randomUUID();
    connectKey_ = key;
    const PairedHost& host = link_.host_;
    try {
        connect_ = link_.options_.connectWAN(
            {*link_.options_.signalingURL, host.hostIdentityPublicKey, host.deviceId},
            link_.guarded([this, key](WANResult<std::shared_ptr<WANDirectSocket>> result) {
                finishConnect(key, std::move(result));
            }));
    } catch (...) {
        failLater(key);
    }
}

void RelayLink::failLater(const std::string& key) {
    // A connector that throws has failed its connect. The failure arrives as its completion would,
    // on a later turn, and abandoning the connect cancels it.
    connect_ = std::make_shared<Task>(link_.scheduler_.post(link_.guarded([this, key] {
        finishConnect(key, wanFailure(WANFailureCases::Platform{"the connector threw"}));
    })));
}

void RelayLink::finishConnect(const std::string& key,
                              WANResult<std::shared_ptr<WANDirectSocket>> result) {
    // A connect that was abandoned reports nothing, even where its connector goes on.
    if (key != connectKey_) {
        if (result)
            (*result)->cancel();
        return;
    }
    connectKey_.clear();
    // The connect may be destroyed from inside its own completion.
    const auto finished = std::exchange(connect_, nullptr);
    if (!result)
        return connectFailed(key, whatFailed(result.error()));
    const std::shared_ptr<WANDirectSocket>& socket = *result;
    if (link_.isStarted() && attempt_ && silentSince_)
        return replacementOpened(key, socket);
    if (!link_.isStarted() || attempt_) {
        socket->cancel();
        return;
    }
    adopt(key, socket);
}

void RelayLink::adopt(const std::string& key, const std::shared_ptr<WANDirectSocket>& socket) {
    std::unique_ptr<DeviceChannelProtocol> channel;
    try {
        channel = link_.options_.makeRelayChannel(
            link_.identity_, link_.host_.hostIdentityPublicKey, link_.host_.deviceId);
    } catch (const CoreCallError&) {
    }
    if (!channel) {
        socket->cancel();
        return connectFailed(key, "the device channel could not be made");
    }
    install(std::make_shared<RelayAttempt>(
        RelayAttempt{.key = key, .socket = socket, .channel = std::move(channel)}));
}

void RelayLink::install(std::shared_ptr<RelayAttempt> attempt) {
    if (attempt_) {
        attempt->socket->cancel();
        return;
    }
    attempt_ = attempt;
    // The socket may report from deep inside its own calls, so the link answers on a later turn.
    attempt->socket->writableObserver = [&scheduler = link_.scheduler_,
                                         link = link_.weak_from_this(),
                                         weak = std::weak_ptr(attempt)] {
        scheduler
            .post([link, weak] {
                const auto self = link.lock();
                const auto relay = weak.lock();
                if (self && relay && relay == self->relay_.attempt_)
                    self->relay_.writabilityChanged(relay);
            })
            .detach();
    };
    armHandshakeTimeout(attempt);
    armReceive(attempt);
    drainOutbound(attempt);
}

void RelayLink::armHandshakeTimeout(const std::shared_ptr<RelayAttempt>& attempt) {
    handshakeTask_ = link_.scheduler_.after(
        handshakeTimeout, link_.guarded([this, weak = std::weak_ptr(attempt)] {
            const auto relay = weak.lock();
            if (!relay || relay != attempt_ || relay->authenticated)
                return;
            LinkDiag::log("WAN handshake timeout " + relay->key);
            discard(relay);
        }));
}

void RelayLink::writabilityChanged(const std::shared_ptr<RelayAttempt>& attempt) {
    followSilence(attempt);
    const auto run = link_.run_.watch();
    if (link_.winner_.isWinner(attempt->key)) {
        link_.showConnection(attempt->socket->canSend() ? HostPresence::connected
                                                        : HostPresence::connecting,
                             HostConnectionRoute::relay);
        if (!run)
            return;
    }
    link_.refreshTransportWritable();
    if (run && attempt->authenticated && !attempt->transportId)
        beginHandoff();
}

void RelayLink::followSilence(const std::shared_ptr<RelayAttempt>& attempt) {
    const bool isSilent = attempt == attempt_ && attempt->transportId &&
                          attempt->socket->isRecovering() && !attempt->socket->cancelled();
    if (isSilent == silentSince_.has_value())
        return;
    if (!isSilent) {
        LinkDiag::log("WAN path carries again " + attempt->key);
        // A drain gives its channel its time over a path that carries: what waited out the
        // silence leaves only on the association's next retry.
        if (draining_)
            flushDeadline_.reset();
        return dropReplacement();
    }
    silentSince_ = link_.scheduler_.now();
    if (draining_) {
        // The LAN carries the session, so a replacement would serve nothing. The socket holds
        // what the relay writes while its path is silent, so its drain ends by a bound of its own.
        LinkDiag::log("WAN path silent " + attempt->key + " as it drains");
        replacementTask_ =
            link_.scheduler_.after(flushWait, link_.guarded([this, weak = std::weak_ptr(attempt)] {
                const auto relay = weak.lock();
                if (!relay || relay != attempt_ || !draining_)
                    return;
                LinkDiag::log("drain timeout " + relay->key);
                discard(relay);
            }));
        return;
    }
    LinkDiag::log("WAN path silent " + attempt->key + ": connecting a replacement");
    connectReplacement();
}

void RelayLink::connectReplacement() {
    if (!silentSince_ || draining_ || connect_ || replacement_ || !link_.isStarted())
        return;
    connect();
}

void RelayLink::replacementOpened(const std::string& key,
                                  const std::shared_ptr<WANDirectSocket>& socket) {
    replacement_ = socket;
    replacementKey_ = key;
    const Duration silence = link_.scheduler_.now() - *silentSince_;
    LinkDiag::log(
        fmt::format("WAN replacement {} opened after {} ms of silence", key, silence / 1ms));
    replacementTask_ = link_.scheduler_.after(silence + replacementPatience, link_.guarded([this] {
        if (!attempt_ || !attempt_->socket->isRecovering())
            return;
        // A replacement that ended meanwhile shows nothing of the way to the host now.
        if (replacement_ && replacement_->cancelled()) {
            replacement_.reset();
            replacementKey_.clear();
            return connectReplacement();
        }
        takeReplacement();
    }));
}

void RelayLink::takeReplacement() {
    const std::shared_ptr<RelayAttempt> silent = attempt_;
    const auto socket = std::exchange(replacement_, nullptr);
    if (!silent || !socket)
        return;
    const std::string key = std::exchange(replacementKey_, {});
    LinkDiag::log("WAN relay " + silent->key + " given up: a new session opens on " + key);
    const auto self = link_.shared_from_this();
    discard(silent);
    if (attempt_ || !link_.isStarted() || socket->cancelled()) {
        socket->cancel();
        return;
    }
    setupStarted_ = true;
    adopt(key, socket);
}

void RelayLink::dropReplacement() {
    silentSince_.reset();
    replacementTask_.cancel();
    replacementKey_.clear();
    if (const auto socket = std::exchange(replacement_, nullptr))
        socket->cancel();
    if (attempt_) {
        // A replacement's connect under way; no other runs beside an attempt.
        connect_.reset();
        connectKey_.clear();
    }
}

void RelayLink::connectFailed(const std::string& key, std::string_view what) {
    if (attempt_ && silentSince_ && link_.isStarted()) {
        LinkDiag::log(fmt::format("WAN replacement failed {}: {}", key, what));
        replacementTask_ = link_.scheduler_.after(discoveryRetryDelay,
                                                  link_.guarded([this] { connectReplacement(); }));
        return;
    }
    if (attempt_ || !link_.isStarted())
        return;
    setupStarted_ = false;
    const auto run = link_.run_.watch();
    if (!link_.winner_.key()) {
        if (!link_.lan_.attempts().empty())
            link_.showConnection(HostPresence::connecting, HostConnectionRoute::lan);
        else
            link_.showConnection(HostPresence::unreachable, std::nullopt);
    }
    LinkDiag::log(fmt::format("WAN rendezvous failed {}: {}", key, what));
    if (run)
        scheduleRetry();
}

void RelayLink::scheduleRetry() {
    if (!link_.options_.signalingURL || !link_.isStarted())
        return;
    const auto& winner = link_.winner_.key();
    const bool lanWinner = winner && link_.lan_.attempts().contains(*winner);
    const bool standbyRetry = lanWinner && link_.commandTransport();
    const bool discoveryRetry =
        !standbyRetry && link_.lan_.isDiscovering() && !link_.session_.client() && !winner;
    if (!standbyRetry && !discoveryRetry)
        return;
    const Duration delay = discoveryRetry && link_.isSelected_ ? discoveryRetryDelay : retryDelay;
    if (retryTask_.isPending())
        return;
    retryTask_ = link_.scheduler_.after(delay, link_.guarded([this] { start(); }));
}

void RelayLink::armReceive(std::shared_ptr<RelayAttempt> attempt) {
    readTask_.renew();
    read(std::move(attempt), readTask_.watch());
}

void RelayLink::read(std::shared_ptr<RelayAttempt> attempt, Lifetime::Watch loop) {
    WANInbound& inbound = attempt->socket->inbound();
    // The socket keeps the reader, so the reader keeps the attempt only weakly.
    inbound.next(
        link_.guarded([this, weak = std::weak_ptr(attempt), loop](WANResult<Bytes> message) {
            const auto attempt = weak.lock();
            if (!loop || !attempt)
                return;
            if (!message)
                return discard(attempt);
            // A message for an attempt that was replaced is dropped.
            if (attempt == attempt_)
                handleMessage(attempt, *message);
            if (loop)
                read(attempt, loop);
        }));
}

void RelayLink::handleMessage(const std::shared_ptr<RelayAttempt>& attempt, const Bytes& message) {
    try {
        attempt->channel->receiveBytes(message);
    } catch (const CoreCallError&) {
        return discard(attempt);
    }
    bool closed = false;
    pumpChannel(
        *attempt, [&] { return attempt == attempt_; },
        [&](const Bytes& record, std::uint64_t transportId) {
            link_.session_.route(record, transportId);
        },
        [&] {
            attempt->authenticated = true;
            handshakeTask_.cancel();
            VelmorTrace::mark("transport_connected", link_.traceLabel());
            if (link_.session_.client())
                return beginHandoff();
            // The relay authenticated first: it opens the logical session.
            openSession(attempt);
        },
        [&] {
            closed = true;
            discard(attempt);
        });
    if (closed)
        return;
    if (attempt == attempt_)
        drainOutbound(attempt);
}

void RelayLink::openSession(const std::shared_ptr<RelayAttempt>& attempt) {
    auto send = sender(attempt);
    if (attempt == attempt_ && attempt->authenticated && !attempt->transportId) {
        const std::uint64_t transportId = link_.session_.mintTransportId();
        attempt->transportId = transportId;
        auto close = link_.guarded([this, relay = std::weak_ptr(attempt)] {
            if (const auto alive = relay.lock())
                discard(alive);
        });
        link_.session_.join(transportId, std::move(send), std::move(close));
    }
    drainOutbound(attempt);
}

SessionClient::SendFrame RelayLink::sender(const std::shared_ptr<RelayAttempt>& attempt) {
    return [link = link_.weak_from_this(), weak = std::weak_ptr(attempt)](ByteSpan bytes,
                                                                          FrameDelivery delivery) {
        const auto self = link.lock();
        const auto attempt = weak.lock();
        RelayLink* relay = self ? &self->relay_ : nullptr;
        if (!relay || !attempt || attempt != relay->attempt_ || attempt->socket->cancelled())
            return false;
        if (!relay->take(attempt, bytes, delivery))
            return false;
        return attempt == relay->attempt_ && self->session_.client() != nullptr;
    };
}

bool RelayLink::take(const std::shared_ptr<RelayAttempt>& attempt, ByteSpan bytes,
                     FrameDelivery delivery) {
    // One that no queue could hold is refused alone, whatever it is: none of those that must go
    // comes near that size.
    if (bytes.size() + sealingOverhead > maxQueueBytes)
        return false;
    if (delivery != FrameDelivery::refusable) {
        // Held, unsealed, behind what is held already; a presence only as its latest value.
        if (delivery == FrameDelivery::latestOnly)
            std::erase_if(held_, [](const Held& frame) {
                return frame.delivery == FrameDelivery::latestOnly;
            });
        held_.push_back({Bytes(bytes.begin(), bytes.end()), delivery});
        sealHeld(attempt);
        if (!held_.empty())
            setBackedUp(true);
        return true;
    }
    // Nothing overtakes what is held. A frame beyond the queue's bounds is refused before it is
    // sealed, so that the channel's sequence has no gap, and the relay is kept: a burst is not a
    // relay that can't keep up.
    if (!held_.empty() || !hasRoomFor(bytes.size())) {
        setBackedUp(true);
        return false;
    }
    if (isBackedUp_)
        return false;
    return seal(attempt, bytes);
}

void RelayLink::sealHeld(const std::shared_ptr<RelayAttempt>& attempt) {
    while (!held_.empty() && hasRoomFor(held_.front().bytes.size())) {
        const Bytes frame = std::move(held_.front().bytes);
        held_.pop_front();
        if (!seal(attempt, frame))
            return;
    }
}

bool RelayLink::seal(const std::shared_ptr<RelayAttempt>& attempt, ByteSpan bytes) {
    try {
        attempt->channel->send(RecordChannel::control, bytes);
    } catch (const CoreCallError&) {
        discard(attempt);
        return false;
    }
    drainOutbound(attempt);
    return attempt == attempt_;
}

void RelayLink::drainOutbound(const std::shared_ptr<RelayAttempt>& attempt) {
    if (attempt != attempt_)
        return;
    for (;;) {
        std::optional<Bytes> frame;
        try {
            frame = attempt->channel->nextOutbound();
        } catch (const CoreCallError&) {
            return discard(attempt);
        }
        if (!frame)
            break;
        // A relay that can't keep up is dropped rather than buffered without limit.
        if (outbound_.size() >= maxQueueFrames || frame->size() > maxQueueBytes - outboundBytes_)
            return discard(attempt);
        outboundBytes_ += frame->size();
        outbound_.push_back(std::move(*frame));
    }
    if (!hasRoomFor(0))
        setBackedUp(true);
    if (!writing_) {
        writing_ = true;
        writeTask_.renew();
        write(attempt, writeTask_.watch());
    }
}

void RelayLink::write(std::shared_ptr<RelayAttempt> attempt, Lifetime::Watch writer) {
    if (attempt != attempt_)
        return;
    if (outbound_.empty()) {
        writing_ = false;
        if (isDraining())
            awaitFlush(attempt);
        return;
    }
    Bytes frame = std::move(outbound_.front());
    outbound_.pop_front();
    outboundBytes_ -= frame.size();
    // What must go takes the room first, as soon as there is any.
    sealHeld(attempt);
    if (attempt != attempt_)
        return;
    if (isBackedUp_ && held_.empty() && outbound_.size() <= maxQueueFrames / 2 &&
        outboundBytes_ <= maxQueueBytes / 2)
        setBackedUp(false);
    // One send at a time, so frames leave in the order that the channel made them.
    auto sent = [this, weak = std::weak_ptr(attempt), writer](const WANResult<>& result) {
        const auto attempt = weak.lock();
        if (!writer || !attempt)
            return;
        if (!result)
            return discard(attempt);
        write(attempt, writer);
    };
    attempt->socket->send(std::move(frame), link_.guarded(std::move(sent)));
}

bool RelayLink::hasRoomFor(std::size_t size) const {
    return outbound_.size() < maxQueueFrames &&
           size + sealingOverhead <= maxQueueBytes - std::min(outboundBytes_, maxQueueBytes);
}

void RelayLink::setBackedUp(bool backedUp) {
    if (std::exchange(isBackedUp_, backedUp) == backedUp)
        return;
    // The sender runs deep inside the session client's own calls, so the link hears of the change
    // on a later turn. Until then its `send` finds the relay unwritable by itself.
    writabilityTask_ =
        link_.scheduler_.post(link_.guarded([this] { link_.refreshTransportWritable(); }));
}

void RelayLink::discard(const std::shared_ptr<RelayAttempt>& attempt) {
    if (attempt != attempt_)
        return;
    // A relay dropped beside its open replacement, at the end of its grace or for any other
    // reason, leaves the replacement to carry on: `takeReplacement` drops the relay here again,
    // and its session is judged below as any other's. A relay that drains has no replacement.
    if (replacement_)
        return takeReplacement();
    const auto self = link_.shared_from_this();
    const auto current = link_.session_.client();
    // What it held was taken as written, and is lost: the session goes with it.
    const bool sessionLost =
        (attempt->transportId && current && current->transportLost(*attempt->transportId)) ||
        std::exchange(draining_, false);
    dropReplacement();
    setupStarted_ = false;
    attempt_.reset();
    outbound_.clear();
    outboundBytes_ = 0;
    held_.clear();
    isBackedUp_ = false;
    flushTask_.cancel();
    flushDeadline_.reset();
    handshakeTask_.cancel();
    readTask_.renew();
    writeTask_.renew();
    writing_ = false;
    attempt->socket->cancel();

    if (sessionLost)
        return link_.loseLogicalSession();
    const auto& client = link_.session_.client();
    if (client && holds<SessionClient::State::Closed>(client->state()))
        return link_.loseLogicalSession();
    if (link_.winner_.isWinner(attempt->key)) {
        if (!client || holds<SessionClient::State::Idle>(client->state()))
            return link_.loseLogicalSession();
        link_.winner_.forget();
    }
    scheduleRetry();
}

void RelayLink::stopTasks() {
    dropReplacement();
    setupTask_.cancel();
    connect_.reset();
    connectKey_.clear();
    retryTask_.cancel();
    handshakeTask_.cancel();
    readTask_.renew();
    writeTask_.renew();
    writing_ = false;
    outbound_.clear();
    outboundBytes_ = 0;
    held_.clear();
    isBackedUp_ = false;
    draining_ = false;
    flushTask_.cancel();
    flushDeadline_.reset();
}

void RelayLink::keepStandby() {
    if (attempt_ && attempt_->transportId && !attempt_->socket->cancelled() &&
        (writing_ || !held_.empty() || attempt_->socket->bufferedAmount() > 0))
        return drain();
    if (!link_.options_.signalingURL)
        return retire();
    if (attempt_) {
        // A relay that carried the session is rebuilt as a fresh standby.
        if (attempt_->transportId) {
            // The session goes on over the LAN.
            retire(true);
            scheduleRetry();
        }
        return;
    }
    if (!setupStarted_)
        scheduleSetup();
}

void RelayLink::drain() {
    if (std::exchange(draining_, true))
        return;
    LinkDiag::log("drain " + attempt_->key);
    dropReplacement();
    followSilence(attempt_);
    if (!writing_)
        awaitFlush(attempt_);
}

void RelayLink::awaitFlush(const std::shared_ptr<RelayAttempt>& attempt) {
    // The writer hands its frames to the data channel, which sends them on its own time; the
    // socket's close would drop what it still buffers. Over a silent path, what the channel has
    // passed on has yet to leave the association, and goes only once the path carries again.
    const std::uint64_t buffered = attempt->socket->bufferedAmount();
    if (buffered == 0 && !attempt->socket->isRecovering())
        return finishDrain();
    const Instant now = link_.scheduler_.now();
    if (!flushDeadline_ || buffered < flushBuffered_) {
        flushDeadline_ = now + flushWait;
        flushBuffered_ = buffered;
    }
    if (now >= *flushDeadline_) {
        LinkDiag::log("drain timeout " + attempt->key);
        return discard(attempt);
    }
    flushTask_ = link_.scheduler_.after(
        flushPollInterval, link_.guarded([this, weak = std::weak_ptr(attempt)] {
            const auto relay = weak.lock();
            // A writer under way looks again when done.
            if (relay && relay == attempt_ && draining_ && !writing_)
                awaitFlush(relay);
        }));
}

void RelayLink::finishDrain() {
    LinkDiag::log("drained " + attempt_->key);
    // Writing may drop the link.
    const auto self = link_.shared_from_this();
    draining_ = false;
    keepStandby();
    // The presence withdrawn here as the LAN was greeted reached the host only now, after the one
    // that the LAN published.
    if (const auto current = link_.session_.client())
        current->reaffirmPresence();
    link_.refreshTransportWritable();
}

void RelayLink::retire(bool deliversWhatItTook) {
    setupStarted_ = false;
    stopTasks();
    if (const auto relay = std::exchange(attempt_, nullptr))
        deliversWhatItTook ? relay->socket->cancelDelivering() : relay->socket->cancel();
}

bool RelayLink::wantsHandoff() const {
    const auto& winner = link_.winner_.key();
    return winner && link_.lan_.attempts().contains(*winner) && link_.commandTransport() &&
           (link_.winner_.suspectReason() == TransportWinner::SuspectReason::waiting ||
            link_.pathLeftLocalSinceWin_);
}

void RelayLink::beginHandoff() {
    if (!attempt_)
        return start();
    const std::shared_ptr<RelayAttempt> relay = attempt_;
    if (!wantsHandoff() || !relay->authenticated || relay->transportId ||
        relay->socket->cancelled() || relay->socket->isRecovering())
        return;
    openSession(relay);
}

} // namespace velmor
