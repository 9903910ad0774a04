#include "VelmorKit/Link/Relay/WANConnectSequence.h"

#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorKit/Link/Relay/WANDirectSocket.h"
#include "VelmorKit/Link/Relay/WANSignalingEndpoint.h"
#include "VelmorKit/Link/Relay/WANSignalingMessage.h"
#include "VelmorPlatform/Random.h"
#include "VelmorPlatform/Text.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>

namespace velmor {
namespace {

using WANSignalingMessage::Kind;

constexpr Duration connectTimeout = 45s;
/// How long the relay's path may carry nothing before its session is given up. Told at once (the
/// socket takes nothing more), a silent path keeps its session meanwhile, and resumes it when it
/// carries again: a router that drops everything for seconds, a host whose process stops for a
/// while. A far end keeps a pair that it has no consent on for 30 s at most, and stops sending on
/// it then, so a path silent for longer can't come back.
constexpr Duration disconnectionGrace = 30s;
constexpr std::size_t deviceIDSize = 16;

/// Tells the trail, once a process, when none of the relay servers offered can be used here, and
/// why: without one the relay reaches only a host that a direct path reaches.
void warnWithoutUsableRelay(const Network& network, const std::vector<ICEServer>& servers) {
    static std::atomic<bool> hasWarned = false;
    std::vector<std::string> reasons;
    for (const ICEServer& server : servers) {
        for (const std::string& url : server.urls) {
            if (!url.starts_with("turn:") && !url.starts_with("turns:"))
                continue;
            const std::optional<std::string> why = network.whyICEURLIsLeftOut(url);
            if (!why)
                return;
            // The scheme alone: the rest of a URL names the service's host.
            reasons.push_back(fmt::format("{} ({})", url.substr(0, url.find(':') + 1), *why));
        }
    }
    if (reasons.empty() || hasWarned.exchange(true))
        return;
    std::ranges::sort(reasons);
    reasons.erase(std::ranges::unique(reasons).begin(), reasons.end());
    LinkDiag::warn(fmt::format("no usable relay server was offered: {} left out, so the relay can "
                               "reach the host only where a direct path does",
                               fmt::join(reasons, ", ")));
}

std::string makeAttemptID() {
    std::string id = Text::uppercased(randomUUID());
    std::erase(id, '-');
    return id;
}

} // namespace

WANConnectSequence::WANConnectSequence(Scheduler& scheduler, Network& network,
                                       WANConnectRequest request, Done done)
    : scheduler_(scheduler), network_(network), request_(std::move(request)),
      done_(std::move(done)), deadline_(scheduler.now() + connectTimeout),
      start_(scheduler.post([this] { openSignaling(); })) {}

WANConnectSequence::~WANConnectSequence() {
    close();
}

template <class... Value>
auto WANConnectSequence::then(void (WANConnectSequence::*step)(const Value&...)) {
    return lifetime_.guard([this, step](const auto& result) {
        if (!result)
            fail(result.error());
        else if constexpr (sizeof...(Value) == 0)
            (this->*step)();
        else
            (this->*step)(*result);
    });
}

void WANConnectSequence::openSignaling() {
    if (request_.deviceID.size() != deviceIDSize)
        return fail(WANDirectError::invalidConfiguration);
    const auto url =
        directSignalingURL(request_.signalingURL, request_.hostIdentity, makeAttemptID());
    if (!url)
        return fail(url.error());

    signaling_ = std::make_shared<WANSignalingSocket>(scheduler_, network_.makeWebSocket(*url));
    watchdog_ = scheduler_.after(deadline_ - scheduler_.now(), [this] { signaling_->cancel(); });
    signaling_->start(then(&WANConnectSequence::sendHello));
}

void WANConnectSequence::sendHello() {
    const auto sent = signaling_->send(WANSignalingMessage::encode(Kind::hello, request_.deviceID));
    if (!sent)
        return fail(sent.error());
    signaling_->receive(then(&WANConnectSequence::acceptConfiguration));
}

void WANConnectSequence::acceptConfiguration(const Bytes& message) {
    const auto configuration = WANSignalingMessage::decodeConfiguration(message);
    if (!configuration)
        return fail(configuration.error());
    const auto servers = validatedServers(*configuration, scheduler_.wallClock());
    if (!servers)
        return fail(servers.error());
    warnWithoutUsableRelay(network_, *servers);

    transport_ = std::make_shared<WANDirectSocket>(
        scheduler_, network_, PeerConfiguration{*servers, request_.iceTransportPolicy},
        disconnectionGrace);
    transport_->trickle().retainSignaling(signaling_, deadline_);
    transport_->makeOffer(then(&WANConnectSequence::sendOffer));
}

void WANConnectSequence::sendOffer(const std::string& sdp) {
    const auto sent = signaling_->send(WANSignalingMessage::encode(Kind::offer, bytesOf(sdp)));
    if (!sent)
        return fail(sent.error());
    transport_->trickle().startCandidateWriter();
    signaling_->receive(then(&WANConnectSequence::acceptCandidateOrAnswer));
}

void WANConnectSequence::acceptCandidateOrAnswer(const Bytes& message) {
    if (WANSignalingMessage::hasKind(message, Kind::answer)) {
        auto answer = WANSignalingMessage::decodeAnswer(message);
        if (!answer)
            return fail(answer.error());
        return transport_->acceptAnswer(std::move(*answer),
                                        then(&WANConnectSequence::addPendingCandidates));
    }

    auto candidate = WANSignalingMessage::decodeCandidate(message, remoteBudget_);
    if (!candidate)
        return fail(candidate.error());
    if (!candidate->isEndMarker())
        pendingCandidates_.push_back(std::move(*candidate));
    signaling_->receive(then(&WANConnectSequence::acceptCandidateOrAnswer));
}

void WANConnectSequence::addPendingCandidates() {
    if (pendingCandidates_.empty()) {
        transport_->trickle().startCandidateReader(remoteBudget_);
        return transport_->waitForOpen(then(&WANConnectSequence::succeed));
    }
    transport_->acceptCandidate(pendingCandidates_.front(),
                                then(&WANConnectSequence::addPendingCandidates));
    pendingCandidates_.pop_front();
}

void WANConnectSequence::succeed() {
    // The transport holds the signaling socket from here on.
    watchdog_.cancel();
    signaling_.reset();
    notify(std::exchange(done_, nullptr), std::exchange(transport_, nullptr));
}

void WANConnectSequence::fail(WANFailure failure) {
    close();
    notify(std::exchange(done_, nullptr), wanFailure(std::move(failure)));
}

void WANConnectSequence::close() {
    lifetime_.renew();
    watchdog_.cancel();
    if (transport_)
        transport_->cancel();
    if (signaling_)
        signaling_->cancel();
}

} // namespace velmor
