// Which transport carries the session: the winner, the handoff deadline, a doubted LAN winner, the
// way back from the relay to the LAN, and the loss of the logical session.

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"

namespace velmor {
namespace {

/// How long the LAN is searched again while the relay carries the session.
constexpr Duration lanReturnWindow = 8s;
/// How long a standby LAN attempt waits before it takes the session back from the relay.
constexpr Duration lanPromotionDelay = 750ms;

} // namespace

void HostLink::transportBecameReady(std::uint64_t transportId) {
    handoffTask_.cancel();
    const auto lan = std::ranges::find_if(
        attempts_, [&](const auto& entry) { return entry.second->transportId == transportId; });
    if (lan != attempts_.end())
        adopt(lan->second);
    else if (const auto& relay = relay_.attempt(); relay && relay->transportId == transportId)
        adoptRelay();
    else
        return;

    const auto run = run_.watch();
    if (const auto current = session_.client())
        current->setForeground(appIsForeground_);
    refreshTransportWritable();
    if (!run)
        return;
    if (const auto current = session_.client()) {
        const auto* connected = std::get_if<SessionClient::State::Connected>(&current->state());
        if (connected && connected->host && connected->host->peer) {
            const Peer peer = *connected->host->peer;
            session_.takePeer(peer);
            if (!run)
                return;
            notify(callbacks_.onPeer, peer);
            if (!run)
                return;
        }
    }
    showConnection(HostPresence::connected,
                   isRelayWinner() ? HostConnectionRoute::relay : HostConnectionRoute::lan);
    if (!run)
        return;
    reportPresence(HostPresence::connected);
    if (run)
        refreshTransportWritable();
}

void HostLink::adopt(const std::shared_ptr<Attempt>& winner) {
    cancelHandoffTasks();
    lastAuthenticatedEndpoint_ = winner->connection->remoteEndpoint().value_or(winner->endpoint);
    winnerKey_ = winner->key;
    pathLeftLocalSinceWin_ = false;
    if (browser_) {
        VelmorTrace::mark("browser_cancelled", traceLabel());
        browser_.reset();
    }
    sweepTask_.cancel();
    discoveryTask_.cancel();
    waitingTask_.cancel();
    suspectReason_.reset();
    relay_.keepStandby();
    for (const auto& [key, attempt] : attempts_) {
        if (attempt != winner)
            attempt->connection->cancel();
    }
    attempts_ = {{winner->key, winner}};
}

void HostLink::adoptRelay() {
    winnerKey_ = relay_.attempt()->key;
    waitingTask_.cancel();
    suspectReason_.reset();
    if (browser_) {
        VelmorTrace::mark("browser_cancelled", traceLabel());
        browser_.reset();
    }
    sweepTask_.cancel();
    discoveryTask_.cancel();

    // At most one authenticated standby stays, to take the session back.
    std::shared_ptr<Attempt> kept;
    for (const auto& [key, attempt] : attempts_) {
        if (!kept && attempt->authenticated && !attempt->transportId)
            kept = attempt;
        else
            attempt->connection->cancel();
    }
    attempts_.clear();
    if (kept)
        attempts_[kept->key] = kept;
    if (kept || networkPath_ == NetworkPath::local) {
        startLANReturnProbe();
        if (kept)
            scheduleLANPromotion(kept);
    }
}

void HostLink::armHandoffDeadline(std::uint64_t transportId, std::function<void()> close) {
    handoffTask_ = scheduler_.after(options_.handshakeDeadline,
                                    guarded([this, transportId, close = std::move(close),
                                             weak = std::weak_ptr(session_.client())] {
                                        const auto current = weak.lock();
                                        if (!current || current != session_.client())
                                            return;
                                        // A transport that holds authority is never closed here.
                                        if (current->commandTransportId() != transportId)
                                            notify(close);
                                    }));
}

void HostLink::armSuspectWinnerGrace(const std::shared_ptr<Attempt>& attempt,
                                     const std::string& key, SuspectReason reason) {
    if (waitingTask_.isPending())
        return;
    suspectReason_ = reason;
    waitingTask_ =
        scheduler_.after(options_.waitingGrace, guarded([this, key, weak = std::weak_ptr(attempt)] {
                             const auto suspect = weak.lock();
                             const auto entry = attempts_.find(key);
                             if (suspect && entry != attempts_.end() && entry->second == suspect &&
                                 winnerKey_ == key)
                                 discard(suspect);
                         }));
    const auto run = run_.watch();
    showConnection(HostPresence::connecting, HostConnectionRoute::lan);
    if (!run)
        return;
    refreshTransportWritable();
    if (run && reason == SuspectReason::waiting)
        relay_.beginHandoff();
}

void HostLink::winnerPathRecovered() {
    waitingTask_.cancel();
    suspectReason_.reset();
    const auto run = run_.watch();
    showConnection(HostPresence::connected, HostConnectionRoute::lan);
    if (run)
        refreshTransportWritable();
}

void HostLink::startLANReturnProbe() {
    const auto& relay = relay_.attempt();
    if (!isStarted() || !isSelected_ || !winnerKey_ || !relay || *winnerKey_ != relay->key ||
        !commandTransport() || lanReturnTask_.isPending())
        return;
    if (!browser_)
        startBrowse();
    lanReturnTask_ = scheduler_.after(lanReturnWindow, guarded([this] {
                                          lanPromotionTask_.cancel();
                                          browser_.reset();
                                          sweepTask_.cancel();
                                          for (const auto& [key, attempt] : std::map(attempts_))
                                              discard(attempt);
                                      }));
    if (lastAuthenticatedEndpoint_)
        dial(*lastAuthenticatedEndpoint_, lastAuthenticatedEndpoint_->description());
    fillDials();
    armSweep();
}

void HostLink::scheduleLANPromotion(const std::shared_ptr<Attempt>& attempt) {
    if (lanPromotionTask_.isPending())
        return;
    lanPromotionTask_ = scheduler_.after(
        lanPromotionDelay, guarded([this, weak = std::weak_ptr(attempt)] {
            const auto standby = weak.lock();
            if (!standby || !isCurrent(standby) || networkPath_ == NetworkPath::offLAN ||
                networkPath_ == NetworkPath::unavailable || !isRelayWinner() || !commandTransport())
                return;
            if (beginSession(standby))
                lanReturnTask_.cancel();
        }));
}

void HostLink::discard(const std::shared_ptr<Attempt>& attempt) {
    if (!isCurrent(attempt))
        return;
    const bool isWinner = winnerKey_ == attempt->key;
    LinkDiag::log("discard " + attempt->key + (isWinner ? " (winner)" : ""));
    attempts_.erase(attempt->key);
    attempt->connection->cancel();

    const auto current = session_.client();
    if (attempt->transportId && current && current->transportLost(*attempt->transportId))
        return loseLogicalSession();
    if (current && holds<SessionClient::State::Closed>(current->state()))
        return loseLogicalSession();
    if (winnerKey_ != attempt->key)
        return;
    if (!current || holds<SessionClient::State::Idle>(current->state()))
        return loseLogicalSession();
    // The session goes on without a winner while a candidate may still take it over.
    winnerKey_.reset();
    waitingTask_.cancel();
    suspectReason_.reset();
}

void HostLink::loseLogicalSession() {
    const auto self = shared_from_this();
    if (const auto ended = session_.release())
        ended->disconnect();
    winnerKey_.reset();
    pathLeftLocalSinceWin_ = false;
    cancelHandoffTasks();
    const auto run = run_.watch();
    setTransportWritable(false);
    browser_.reset();
    sweepTask_.cancel();
    waitingTask_.cancel();
    discoveryTask_.cancel();
    suspectReason_.reset();
    relay_.retire();
    cancelAttempts();
    if (!run || !isStarted())
        return;
    showConnection(HostPresence::unreachable, std::nullopt);
    reportPresence(HostPresence::unreachable);
    if (run)
        scheduleResume();
}

void HostLink::cancelAttempts() {
    for (const auto& [key, attempt] : std::exchange(attempts_, {}))
        attempt->connection->cancel();
}

void HostLink::cancelHandoffTasks() {
    lanReturnTask_.cancel();
    lanPromotionTask_.cancel();
    handoffTask_.cancel();
}

void HostLink::refreshTransportWritable() {
    const auto command = commandTransport();
    if (!appIsForeground_ || !command)
        return setTransportWritable(false);
    if (const auto& relay = relay_.attempt(); relay && relay->transportId == command)
        return setTransportWritable(relay->socket->canSend());
    const auto lan = std::ranges::find_if(
        attempts_, [&](const auto& entry) { return entry.second->transportId == command; });
    setTransportWritable(lan != attempts_.end() &&
                         lan->second->connection->state() == TCPConnection::State::ready &&
                         !waitingTask_.isPending());
}

void HostLink::setTransportWritable(bool writable) {
    if (writable == isTransportWritable())
        return;
    isTransportWritable_ = writable;
    notify(onTransportWritable, writable);
}

} // namespace velmor
