// Which transport carries the session: the winner, the handoff deadline, a doubted LAN winner, and
// the way back from the relay to the LAN.

#include "VelmorKit/Link/TransportWinner.h"

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"

#include <algorithm>

namespace velmor {
namespace {

/// How long the LAN is searched again while the relay carries the session.
constexpr Duration lanReturnWindow = 8s;
/// How long the search rests before the next one, while the relay still carries the session on a
/// local path. The host may come back on the LAN at any time, and nothing else would tell, so the
/// searches go on; but each that finds nothing doubles the rest up to the longest, so that a phone
/// that rides the relay for hours costs little. A host that returns within the first rests of a
/// relay leg, as after a short drop of the LAN, is found in seconds.
constexpr Duration shortestLANReturnRest = 8s;
constexpr Duration longestLANReturnRest = 4min;
/// How long a standby LAN attempt waits before it takes the session back from the relay.
constexpr Duration lanPromotionDelay = 750ms;

} // namespace

void TransportWinner::transportBecameReady(std::uint64_t transportId) {
    handoffTask_.cancel();
    if (const auto lan = link_.lan_.carrying(transportId))
        adopt(lan);
    else if (const auto& relay = link_.relay_.attempt(); relay && relay->transportId == transportId)
        adoptRelay();
    else
        return;

    const auto run = link_.run_.watch();
    if (const auto current = link_.session_.client())
        current->setForeground(link_.appIsForeground_);
    link_.refreshTransportWritable();
    if (!run)
        return;
    if (const auto current = link_.session_.client()) {
        const auto* connected = std::get_if<SessionClient::State::Connected>(&current->state());
        if (connected && connected->host && connected->host->peer) {
            const Peer peer = *connected->host->peer;
            link_.session_.takePeer(peer);
            if (!run)
                return;
            notify(link_.callbacks_.onPeer, peer);
            if (!run)
                return;
        }
    }
    link_.showConnection(HostPresence::connected, link_.isRelayWinner() ? HostConnectionRoute::relay
                                                                        : HostConnectionRoute::lan);
    if (!run)
        return;
    link_.reportPresence(HostPresence::connected);
    if (run)
        link_.refreshTransportWritable();
}

void TransportWinner::adopt(const std::shared_ptr<LANAttempt>& winner) {
    cancelHandoffTasks();
    link_.lan_.rememberEndpoint(*winner);
    key_ = winner->key;
    link_.pathLeftLocalSinceWin_ = false;
    link_.lan_.endDiscovery();
    cancelGrace();
    link_.relay_.keepStandby();
    link_.lan_.keepOnly(winner);
}

void TransportWinner::adoptRelay() {
    key_ = link_.relay_.attempt()->key;
    cancelGrace();
    link_.lan_.endDiscovery();

    // At most one authenticated standby stays, to take the session back.
    std::shared_ptr<LANAttempt> kept;
    for (const auto& [key, attempt] : link_.lan_.attempts()) {
        if (attempt->authenticated && !attempt->transportId) {
            kept = attempt;
            break;
        }
    }
    link_.lan_.keepOnly(kept);
    if (kept || link_.networkPath_ == LinkNetworkPath::local) {
        startLANReturnProbe();
        if (kept)
            scheduleLANPromotion(kept);
    }
}

void TransportWinner::armHandoffDeadline(std::uint64_t transportId, std::function<void()> close) {
    handoffTask_ =
        link_.scheduler_.after(link_.options_.handshakeDeadline,
                               link_.guarded([this, transportId, close = std::move(close),
                                              weak = std::weak_ptr(link_.session_.client())] {
                                   const auto current = weak.lock();
                                   if (!current || current != link_.session_.client())
                                       return;
                                   // A transport that holds authority is never closed here.
                                   if (current->commandTransportId() != transportId)
                                       notify(close);
                               }));
}

void TransportWinner::winnerWaiting(const std::shared_ptr<LANAttempt>& attempt) {
    if (!isWinner(attempt->key))
        return;
    if (!waitingTask_.isPending())
        return armSuspectWinnerGrace(attempt, SuspectReason::waiting);
    if (suspectReason_ == SuspectReason::notViable) {
        suspectReason_ = SuspectReason::waiting;
        link_.relay_.beginHandoff();
    }
}

void TransportWinner::winnerReady(const std::string& key) {
    if (isWinner(key) && suspectReason_ == SuspectReason::waiting)
        winnerPathRecovered();
    else if (isWinner(key))
        // It may have won while it was waiting, which no grace followed.
        link_.refreshTransportWritable();
}

void TransportWinner::winnerViability(const std::shared_ptr<LANAttempt>& attempt, bool viable) {
    if (!viable)
        armSuspectWinnerGrace(attempt, SuspectReason::notViable);
    else if (suspectReason_ == SuspectReason::notViable)
        winnerPathRecovered();
}

void TransportWinner::armSuspectWinnerGrace(const std::shared_ptr<LANAttempt>& attempt,
                                            SuspectReason reason) {
    if (waitingTask_.isPending())
        return;
    suspectReason_ = reason;
    waitingTask_ = link_.scheduler_.after(
        link_.options_.waitingGrace,
        link_.guarded([this, key = attempt->key, weak = std::weak_ptr(attempt)] {
            const auto suspect = weak.lock();
            if (suspect && link_.lan_.isCurrent(suspect) && key_ == key)
                discard(suspect);
        }));
    const auto run = link_.run_.watch();
    link_.showConnection(HostPresence::connecting, HostConnectionRoute::lan);
    if (!run)
        return;
    link_.refreshTransportWritable();
    if (run && reason == SuspectReason::waiting)
        link_.relay_.beginHandoff();
}

void TransportWinner::winnerPathRecovered() {
    waitingTask_.cancel();
    suspectReason_.reset();
    const auto run = link_.run_.watch();
    link_.showConnection(HostPresence::connected, HostConnectionRoute::lan);
    if (run)
        link_.refreshTransportWritable();
}

void TransportWinner::startLANReturnProbe() {
    lanReturnRest_ = shortestLANReturnRest;
    searchLAN();
}

void TransportWinner::searchLAN() {
    const auto& relay = link_.relay_.attempt();
    if (!link_.isStarted() || !link_.isSelected_ || !key_ || !relay || *key_ != relay->key ||
        !link_.commandTransport() || lanReturnTask_.isPending())
        return;
    lanReturnRestTask_.cancel();
    link_.lan_.ensureBrowsing();
    lanReturnTask_ = link_.scheduler_.after(lanReturnWindow, link_.guarded([this] {
        lanPromotionTask_.cancel();
        link_.lan_.stopBrowsing();
        const auto run = link_.run_.watch();
        for (const auto& [key, attempt] : std::map(link_.lan_.attempts()))
            discard(attempt);
        if (run && link_.isRelayWinner())
            restBeforeNextLANReturnProbe();
    }));
    link_.lan_.dialAgain();
}

void TransportWinner::restBeforeNextLANReturnProbe() {
    const Duration rest =
        std::exchange(lanReturnRest_, std::min(lanReturnRest_ * 2, longestLANReturnRest));
    lanReturnRestTask_ = link_.scheduler_.after(rest, link_.guarded([this] {
        if (link_.networkPath_ == LinkNetworkPath::local)
            searchLAN();
    }));
}

void TransportWinner::scheduleLANPromotion(const std::shared_ptr<LANAttempt>& attempt) {
    if (lanPromotionTask_.isPending())
        return;
    lanPromotionTask_ = link_.scheduler_.after(
        lanPromotionDelay, link_.guarded([this, weak = std::weak_ptr(attempt)] {
            const auto standby = weak.lock();
            const LinkNetworkPath path = link_.networkPath_;
            if (!standby || !link_.lan_.isCurrent(standby) || path == LinkNetworkPath::offLAN ||
                path == LinkNetworkPath::unavailable || !link_.isRelayWinner() ||
                !link_.commandTransport())
                return;
            if (link_.lan_.beginSession(standby))
                lanReturnTask_.cancel();
        }));
}

void TransportWinner::discard(const std::shared_ptr<LANAttempt>& attempt) {
    if (!link_.lan_.isCurrent(attempt))
        return;
    const bool wasWinner = isWinner(attempt->key);
    LinkDiag::log("discard " + attempt->key + (wasWinner ? " (winner)" : ""));
    link_.lan_.remove(attempt);

    const auto current = link_.session_.client();
    if (attempt->transportId && current && current->transportLost(*attempt->transportId))
        return link_.loseLogicalSession();
    if (current && holds<SessionClient::State::Closed>(current->state()))
        return link_.loseLogicalSession();
    if (!isWinner(attempt->key))
        return;
    if (!current || holds<SessionClient::State::Idle>(current->state()))
        return link_.loseLogicalSession();
    // The session goes on without a winner while a candidate may still take it over.
    key_.reset();
    cancelGrace();
}

void TransportWinner::cancelHandoffTasks() {
    lanReturnTask_.cancel();
    lanReturnRestTask_.cancel();
    lanPromotionTask_.cancel();
    handoffTask_.cancel();
}

void TransportWinner::cancelGrace() {
    waitingTask_.cancel();
    suspectReason_.reset();
}

} // namespace velmor
