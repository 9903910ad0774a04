// The link's road over the local network: the path, DNS-SD browsing, and parallel TCP dials.

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/Discovery/HostDiscovery.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"

#include <fmt/ranges.h>

namespace velmor {
namespace {

constexpr Duration sweepInterval = 2s;
/// A dial that has not been ready for this long is given up at the next sweep.
constexpr Duration dialTimeout = 4s;
constexpr std::size_t firstReceiveLimit = 65'536;

const TCPOptions lanOptions{TCPOptions::Keepalive{15s, 5s, 3}};

} // namespace

void HostLink::startPathMonitor() {
    if (pathMonitor_)
        return;
    pathMonitor_ = network_.makePathMonitor();
    const PathMonitor* monitor = pathMonitor_.get();
    pathMonitor_->onUpdate = guarded([this, monitor](const NetworkPathStatus& status) {
        updateNetworkPath(classify(status), monitor);
    });
    pathMonitor_->start();
}

void HostLink::updateNetworkPath(NetworkPath path, const PathMonitor* from) {
    if (from != pathMonitor_.get())
        return;
    const NetworkPath old = std::exchange(networkPath_, path);
    if (path == NetworkPath::local)
        pathLeftLocalSinceWin_ = false;
    else if (path != NetworkPath::unavailable && old == NetworkPath::local)
        pathLeftLocalSinceWin_ = true;

    const auto run = run_.watch();
    if (winner_.key()) {
        if (path == NetworkPath::local)
            winner_.startLANReturnProbe();
        if (run && relay_.wantsHandoff())
            relay_.beginHandoff();
        if (run && path != NetworkPath::unavailable && !relay_.attempt() && !relay_.setupStarted())
            relay_.scheduleRetry();
    } else if (browser_) {
        switch (path) {
        case NetworkPath::offLAN:
            for (const auto& [key, attempt] : std::map(attempts_))
                winner_.discard(attempt);
            break;
        case NetworkPath::local:
            if (lastAuthenticatedEndpoint_)
                dial(*lastAuthenticatedEndpoint_, lastAuthenticatedEndpoint_->description());
            fillDials();
            break;
        case NetworkPath::unavailable:
            return;
        case NetworkPath::unknown:
            break;
        }
    }
    if (run && !relay_.setupStarted())
        relay_.scheduleSetup();
}

void HostLink::beginDiscovery() {
    const auto run = run_.watch();
    discoveryIsUnreachable_ = false;
    showConnection(HostPresence::connecting, networkPath_ == NetworkPath::offLAN
                                                 ? HostConnectionRoute::relay
                                                 : HostConnectionRoute::lan);
    reportPresence(HostPresence::connecting);
    if (!run)
        return;
    startBrowse();
    restartDiscoveryDeadline();
    if (networkPath_ != NetworkPath::offLAN && lastAuthenticatedEndpoint_)
        dial(*lastAuthenticatedEndpoint_, lastAuthenticatedEndpoint_->description());
    fillDials();
    armSweep();
    relay_.scheduleSetup();
}

void HostLink::startBrowse() {
    browser_ = network_.makeServiceBrowser(HostDiscovery::serviceType);
    const ServiceBrowser* browser = browser_.get();
    browser_->onResults = guarded([this, browser](const std::vector<NetworkEndpoint>& results) {
        std::vector<std::string> names;
        for (const NetworkEndpoint& endpoint : results)
            names.push_back(endpoint.description());
        std::ranges::sort(names);
        LinkDiag::log(fmt::format("browse results: {}", names));
        updateCandidates(results, browser);
    });
    browser_->onState = guarded([this, browser](ServiceBrowser::State state) {
        LinkDiag::log(fmt::format("browser state: {}", description(state)));
        if (state == ServiceBrowser::State::ready)
            VelmorTrace::mark("browser_ready", traceLabel());
        else if (state == ServiceBrowser::State::failed)
            browserDidFail(browser);
    });
    browser_->start();
    LinkDiag::log("start: browsing _velmor._tcp");
}

void HostLink::browserDidFail(const ServiceBrowser* browser) {
    if (browser != browser_.get())
        return;
    LinkDiag::log("browse failed: restarting");
    browser_.reset();
    startBrowse();
}

void HostLink::updateCandidates(const std::vector<NetworkEndpoint>& endpoints,
                                const ServiceBrowser* from) {
    if (from != browser_.get() || winner_.pausesDiscovery())
        return;
    const bool wasEmpty = candidates_.empty();
    std::map<std::string, NetworkEndpoint> found;
    for (const NetworkEndpoint& endpoint : endpoints) {
        if (holds<NetworkEndpoint::Service>(endpoint))
            found.insert_or_assign(endpoint.description(), endpoint);
    }
    // Candidates that disappeared are forgotten; their attempts go on.
    candidates_ = std::move(found);
    if (wasEmpty && !candidates_.empty())
        VelmorTrace::mark("endpoint_resolved", traceLabel());
    restartDiscoveryDeadline();

    if (discoveryIsUnreachable_ && !candidates_.empty() && !winner_.key()) {
        const auto run = run_.watch();
        discoveryIsUnreachable_ = false;
        showConnection(HostPresence::connecting, HostConnectionRoute::lan);
        reportPresence(HostPresence::connecting);
        if (!run)
            return;
    }
    fillDials();
}

void HostLink::restartDiscoveryDeadline() {
    discoveryTask_ =
        scheduler_.after(options_.discoveryTimeout, guarded([this] { discoveryDeadlinePassed(); }));
}

void HostLink::discoveryDeadlinePassed() {
    if (!browser_ || winner_.key() || !attempts_.empty() || discoveryIsUnreachable_)
        return;
    discoveryIsUnreachable_ = true;
    if (relay_.setupStarted() || relay_.attempt())
        showConnection(HostPresence::connecting, HostConnectionRoute::relay);
    else
        showConnection(HostPresence::unreachable, std::nullopt);
    reportPresence(HostPresence::unreachable);
}

void HostLink::armSweep() {
    sweepTask_ = scheduler_.after(sweepInterval, guarded([this] {
                                      armSweep();
                                      sweep();
                                  }));
}

void HostLink::sweep() {
    if (winner_.pausesDiscovery() || !browser_)
        return;
    const Instant now = scheduler_.now();
    for (const auto& [key, attempt] : std::map(attempts_)) {
        if (!attempt->sawReady && now - attempt->startedAt > dialTimeout) {
            LinkDiag::log("dial timeout " + key);
            winner_.discard(attempt);
        }
    }
    fillDials();
}

void HostLink::fillDials() {
    if (winner_.pausesDiscovery())
        return;
    if (!browser_ || networkPath_ == NetworkPath::offLAN)
        return;
    while (attempts_.size() < maxAttempts) {
        const std::pair<const std::string, NetworkEndpoint>* chosen = nullptr;
        std::optional<Instant> chosenDial;
        for (const auto& candidate : candidates_) {
            if (attempts_.contains(candidate.first))
                continue;
            const auto dialled = lastDialed_.find(candidate.first);
            const std::optional<Instant> when =
                dialled == lastDialed_.end() ? std::nullopt : std::optional(dialled->second);
            // Never dialled counts as the distant past; among equals the first one wins.
            if (!chosen || (when && chosenDial && *when < *chosenDial) || (!when && chosenDial)) {
                chosen = &candidate;
                chosenDial = when;
            }
        }
        if (!chosen)
            return;
        lastDialed_[chosen->first] = scheduler_.now();
        // The candidate map may change while dialling.
        const auto [key, endpoint] = *chosen;
        if (!dial(endpoint, key))
            return;
    }
}

bool HostLink::dial(const NetworkEndpoint& endpoint, const std::string& key) {
    if (attempts_.contains(key) || attempts_.size() >= maxAttempts)
        return false;
    std::unique_ptr<DeviceChannelProtocol> channel;
    try {
        channel = options_.makeLANChannel(identity_, host_.hostIdentityPublicKey, host_.deviceId);
    } catch (const CoreCallError&) {
        return false;
    }
    if (!channel)
        return false;
    LinkDiag::log("dial " + key);

    auto attempt = std::make_shared<Attempt>(Attempt{.key = key,
                                                     .endpoint = endpoint,
                                                     .connection = nullptr,
                                                     .channel = std::move(channel),
                                                     .transportId = std::nullopt,
                                                     .startedAt = scheduler_.now()});
    attempt->connection = network_.makeTCPConnection(endpoint, lanOptions);
    const TCPConnection* connection = attempt->connection.get();
    attempt->connection->onState = guarded([this, key, connection](TCPConnection::State state) {
        handleConnectionState(state, key, connection);
    });
    attempt->connection->onViability =
        guarded([this, key, connection](bool viable) { handleViability(viable, key, connection); });
    attempts_[key] = attempt;
    attempt->connection->start();
    return true;
}

void HostLink::handleConnectionState(TCPConnection::State state, const std::string& key,
                                     const TCPConnection* connection) {
    const auto entry = attempts_.find(key);
    if (entry == attempts_.end() || entry->second->connection.get() != connection)
        return;
    const std::shared_ptr<Attempt> attempt = entry->second;
    LinkDiag::log(fmt::format("connection {}: {}", key, description(state)));

    using enum TCPConnection::State;
    switch (state) {
    case waiting:
        return winner_.winnerWaiting(attempt);
    case failed:
    case cancelled:
        return winner_.discard(attempt);
    case setup:
    case preparing:
        return;
    case ready:
        winner_.winnerReady(key);
        if (attempt->sawReady || !isCurrent(attempt))
            return;
        attempt->sawReady = true;
        armReceive(attempt);
        drainOutbound(attempt);
        return;
    }
}

void HostLink::handleViability(bool viable, const std::string& key,
                               const TCPConnection* connection) {
    const auto entry = attempts_.find(key);
    if (entry == attempts_.end() || entry->second->connection.get() != connection ||
        !winner_.isWinner(key))
        return;
    LinkDiag::log(fmt::format("viability {}: {}", key, viable));
    winner_.winnerViability(entry->second, viable);
}

void HostLink::scheduleResume() {
    resumeTask_ = scheduler_.after(options_.resumePause, guarded([this] { resumeDiscovery(); }));
}

void HostLink::resumeDiscovery() {
    resumeTask_.cancel();
    // A link that was stopped in the meantime stays stopped.
    if (browser_ || session_.client() || !isStarted())
        return;
    LinkDiag::log("resume: re-browsing after winner loss");
    beginDiscovery();
}

} // namespace velmor
