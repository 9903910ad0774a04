// The link's road over the local network: DNS-SD browsing, parallel TCP dials, and the bytes of
// each LAN attempt between its connection and its channel.

#include "VelmorKit/Link/LANDialer.h"

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/Discovery/HostDiscovery.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"

#include <fmt/ranges.h>

#include <algorithm>

namespace velmor {
namespace {

constexpr Duration sweepInterval = 2s;
/// A dial that has not been ready for this long is given up at the next sweep.
constexpr Duration dialTimeout = 4s;
/// The same for a ready connection whose channel has not been established for this long since:
/// a host answers a reconnect within a few round trips, and anything else that accepts the dial
/// would otherwise keep its slot from the host for as long as it likes.
constexpr Duration handshakeTimeout = 4s;
/// How long a name that gave its slot up to a crowded address before it could say anything is
/// heard there when its turn comes again. A host answers a reconnect within a round trip or two; a
/// device that only accepts says nothing, and so the names that share an address with the host
/// hold it back for a moment each, in parallel, rather than for a handshake each, two at a time.
constexpr Duration hearingTime = 500ms;
constexpr std::size_t receiveLimit = 65'536;

const TCPOptions lanOptions{TCPOptions::Keepalive{15s, 5s, 3}};

/// The address that the connection reached, without its port.
std::optional<std::string> reachedHost(const TCPConnection& connection) {
    const auto reached = connection.remoteEndpoint();
    const auto* hostPort = reached ? std::get_if<NetworkEndpoint::HostPort>(&*reached) : nullptr;
    return hostPort ? std::optional(hostPort->host) : std::nullopt;
}

} // namespace

std::shared_ptr<LANAttempt> LANDialer::carrying(std::uint64_t transportId) const {
    const auto entry = std::ranges::find_if(attempts_, [&](const auto& candidate) {
        return candidate.second->transportId == transportId;
    });
    return entry == attempts_.end() ? nullptr : entry->second;
}

bool LANDialer::isCurrent(const std::shared_ptr<LANAttempt>& attempt) const {
    const auto entry = attempts_.find(attempt->key);
    return entry != attempts_.end() && entry->second == attempt;
}

void LANDialer::dialLastAuthenticated() {
    if (lastAuthenticatedEndpoint_)
        dial(*lastAuthenticatedEndpoint_, lastAuthenticatedEndpoint_->description(),
             link_.scheduler_.now());
}

void LANDialer::endDiscovery() {
    if (browser_) {
        VelmorTrace::mark("browser_cancelled", link_.traceLabel());
        browser_.reset();
    }
    sweepTask_.cancel();
    discoveryTask_.cancel();
}

void LANDialer::ensureBrowsing() {
    if (!browser_)
        startBrowse();
}

void LANDialer::dialAgain() {
    dialLastAuthenticated();
    fillDials();
    armSweep();
}

void LANDialer::stopBrowsing() {
    browser_.reset();
    sweepTask_.cancel();
}

void LANDialer::keepOnly(const std::shared_ptr<LANAttempt>& kept) {
    for (const auto& [key, attempt] : std::exchange(attempts_, {})) {
        if (attempt != kept)
            release(attempt);
    }
    if (kept)
        attempts_[kept->key] = kept;
}

void LANDialer::remove(const std::shared_ptr<LANAttempt>& attempt) {
    attempts_.erase(attempt->key);
    release(attempt);
}

void LANDialer::release(const std::shared_ptr<LANAttempt>& attempt) {
    TCPConnection& connection = *attempt->connection;
    const bool isOpen = connection.state() == TCPConnection::State::ready ||
                        connection.state() == TCPConnection::State::waiting;
    // Bytes that a stalled path held back are retransmitted once it carries packets again; by
    // then frames written on the transport that took over may have reached the host before them.
    if (!attempt->transportId || !isOpen || connection.isAcknowledged())
        return connection.cancel();
    LinkDiag::log("fence " + attempt->key);
    connection.onAcknowledged = link_.guarded([this, weak = std::weak_ptr(attempt)] {
        if (const auto held = weak.lock())
            fenceAcknowledged(held);
    });
    fenced_.push_back(attempt);
    if (!fenceDeadline_.isPending())
        fenceDeadline_ =
            link_.scheduler_.after(fenceLimit, link_.guarded([this] { fenceTimedOut(); }));
}

void LANDialer::fenceAcknowledged(const std::shared_ptr<LANAttempt>& attempt) {
    const auto entry = std::ranges::find(fenced_, attempt);
    // The report was posted at a look that may predate the last write: it counts only if it
    // still holds.
    if (entry == fenced_.end() || !attempt->connection->isAcknowledged())
        return;
    fenced_.erase(entry);
    LinkDiag::log("fence acknowledged " + attempt->key);
    attempt->connection->cancel();
    if (fenced_.empty()) {
        fenceDeadline_.cancel();
        // The presence withdrawn on it as the relay was greeted reached the host only now, after
        // the one that the relay published. Writing may drop the link.
        const auto self = link_.shared_from_this();
        if (const auto current = link_.session_.client())
            current->reaffirmPresence();
        link_.refreshTransportWritable();
    }
}

void LANDialer::fenceTimedOut() {
    // What is left unacknowledged must not arrive after later frames, nor be taken as lost when
    // it may have arrived: it goes, and the session with it, so that its requests end unknown.
    for (const auto& attempt : std::exchange(fenced_, {})) {
        LinkDiag::log("fence timeout " + attempt->key);
        attempt->connection->abort();
    }
    link_.loseLogicalSession();
}

void LANDialer::dropFence() {
    fenceDeadline_.cancel();
    // The session those bytes belonged to is over: they must not reach the host after the next
    // session's frames.
    for (const auto& attempt : std::exchange(fenced_, {}))
        attempt->connection->abort();
}

void LANDialer::rememberEndpoint(const LANAttempt& attempt) {
    lastAuthenticatedEndpoint_ = attempt.connection->remoteEndpoint().value_or(attempt.endpoint);
}

void LANDialer::abandon() {
    browser_.reset();
    sweepTask_.cancel();
    discoveryTask_.cancel();
    for (const auto& [key, attempt] : std::exchange(attempts_, {}))
        attempt->connection->cancel();
    dropFence();
}

void LANDialer::stop() {
    abandon();
    resumeTask_.cancel();
    candidates_.clear();
    lastDialed_.clear();
}

void LANDialer::beginDiscovery() {
    const auto run = link_.run_.watch();
    discoveryIsUnreachable_ = false;
    link_.showConnection(HostPresence::connecting, link_.networkPath_ == LinkNetworkPath::offLAN
                                                       ? HostConnectionRoute::relay
                                                       : HostConnectionRoute::lan);
    link_.reportPresence(HostPresence::connecting);
    if (!run)
        return;
    startBrowse();
    restartDiscoveryDeadline();
    if (link_.networkPath_ != LinkNetworkPath::offLAN && lastAuthenticatedEndpoint_)
        dial(*lastAuthenticatedEndpoint_, lastAuthenticatedEndpoint_->description(),
             link_.scheduler_.now());
    fillDials();
    armSweep();
    link_.relay_.scheduleSetup();
}

void LANDialer::startBrowse() {
    browser_ = link_.network_.makeServiceBrowser(HostDiscovery::serviceType);
    const ServiceBrowser* browser = browser_.get();
    // Until the new browser reports, the candidates are what the one before found.
    candidatesAreOld_ = true;
    browseBegan_ = link_.scheduler_.now();
    browser_->onChanges =
        link_.guarded([this, browser](const std::vector<ServiceBrowser::Change>& changes) {
            updateCandidates(changes, browser);
        });
    browser_->onState = link_.guarded([this, browser](ServiceBrowser::State state) {
        LinkDiag::log(fmt::format("browser state: {}", description(state)));
        if (state == ServiceBrowser::State::ready)
            VelmorTrace::mark("browser_ready", link_.traceLabel());
        else if (state == ServiceBrowser::State::failed)
            browserDidFail(browser);
    });
    browser_->start();
    LinkDiag::log("start: browsing _velmor._tcp");
}

void LANDialer::browserDidFail(const ServiceBrowser* browser) {
    if (browser != browser_.get())
        return;
    LinkDiag::log("browse failed: restarting");
    browser_.reset();
    startBrowse();
}

void LANDialer::updateCandidates(const std::vector<ServiceBrowser::Change>& changes,
                                 const ServiceBrowser* from) {
    if (from != browser_.get())
        return;
    const bool wasEmpty = candidates_.empty();
    const Instant now = link_.scheduler_.now();
    // Candidates that disappeared are forgotten, and where they led with them, so that names that
    // come and go cost no memory once gone; their attempts go on. Only services are dialled.
    const auto forget = [&](const std::string& key) {
        const auto dial = lastDialed_.find(key);
        if (dial == lastDialed_.end())
            return;
        dial->second.reachedAddress.reset();
        if (now - dial->second.at > otherDeviceMemory)
            lastDialed_.erase(dial);
    };
    std::map<std::string, Candidate> old;
    if (std::exchange(candidatesAreOld_, false))
        old = std::exchange(candidates_, {});
    // The trail tells what came and went, not every result, so that a flood of names costs each
    // line what changed; the names are gathered only when the line is read.
    const bool isTold = LinkDiag::hasOutputs();
    std::vector<std::string> came;
    std::vector<std::string> went;
    for (const auto& [endpoint, isAdded] : changes) {
        if (!holds<NetworkEndpoint::Service>(endpoint))
            continue;
        std::string key = endpoint.description();
        if (!isAdded) {
            if (candidates_.erase(key) || old.contains(key)) {
                forget(key);
                if (isTold)
                    went.push_back(std::move(key));
            }
            continue;
        }
        // A name that the browser before had seen keeps its place in the queue.
        const auto seen = old.find(key);
        const Instant seenAt = seen == old.end() ? now : seen->second.seenAt;
        const auto [entry, isNew] =
            candidates_.try_emplace(std::move(key), Candidate{endpoint, seenAt});
        if (!isNew)
            entry->second.endpoint = endpoint;
        else if (isTold && seen == old.end())
            came.push_back(entry->first);
    }
    for (const auto& [key, candidate] : old) {
        if (!candidates_.contains(key)) {
            forget(key);
            if (isTold)
                went.push_back(key);
        }
    }
    if (isTold)
        LinkDiag::log(fmt::format("browse results: {} found, came {}, went {}", candidates_.size(),
                                  came, went));
    // Kept up to date while a winner pauses discovery, for the LAN return probe.
    if (link_.winner_.pausesDiscovery())
        return;
    if (wasEmpty && !candidates_.empty())
        VelmorTrace::mark("endpoint_resolved", link_.traceLabel());
    restartDiscoveryDeadline();

    if (discoveryIsUnreachable_ && !candidates_.empty() && !link_.winner_.key()) {
        const auto run = link_.run_.watch();
        discoveryIsUnreachable_ = false;
        link_.showConnection(HostPresence::connecting, HostConnectionRoute::lan);
        link_.reportPresence(HostPresence::connecting);
        if (!run)
            return;
    }
    fillDials();
}

void LANDialer::restartDiscoveryDeadline() {
    discoveryTask_ = link_.scheduler_.after(link_.options_.discoveryTimeout,
                                            link_.guarded([this] { discoveryDeadlinePassed(); }));
}

void LANDialer::discoveryDeadlinePassed() {
    if (!browser_ || link_.winner_.key() || discoveryIsUnreachable_)
        return;
    // A dial still under way may yet reach the host, unless its name has led to another device:
    // those are dialled again and again, so waiting for them would keep the host "connecting"
    // for good beside any such neighbour.
    const bool mayReachHost = std::ranges::any_of(attempts_, [&](const auto& entry) {
        const auto dial = lastDialed_.find(entry.first);
        return dial == lastDialed_.end() || !dial->second.foundOtherDevice;
    });
    if (mayReachHost) {
        discoveryTask_ = link_.scheduler_.after(
            sweepInterval, link_.guarded([this] { discoveryDeadlinePassed(); }));
        return;
    }
    discoveryIsUnreachable_ = true;
    if (link_.relay_.setupStarted() || link_.relay_.attempt())
        link_.showConnection(HostPresence::connecting, HostConnectionRoute::relay);
    else
        link_.showConnection(HostPresence::unreachable, std::nullopt);
    link_.reportPresence(HostPresence::unreachable);
}

void LANDialer::armSweep() {
    sweepTask_ = link_.scheduler_.after(sweepInterval, link_.guarded([this] {
        armSweep();
        sweep();
    }));
}

void LANDialer::sweep() {
    if (link_.winner_.pausesDiscovery() || !browser_)
        return;
    const Instant now = link_.scheduler_.now();
    for (const auto& [key, attempt] : std::map(attempts_)) {
        if (!attempt->sawReady && now - attempt->startedAt > dialTimeout) {
            LinkDiag::log("dial timeout " + key);
            link_.winner_.discard(attempt);
        } else if (attempt->sawReady && !attempt->authenticated &&
                   now - attempt->readyAt > handshakeTimeout) {
            LinkDiag::log("handshake timeout " + key);
            foundOtherDevice(*attempt);
            link_.winner_.discard(attempt);
        }
    }
    forgetOldDials();
    fillDials();
}

void LANDialer::forgetOldDials() {
    const Instant now = link_.scheduler_.now();
    std::erase_if(lastDialed_, [&](const auto& entry) {
        return now - entry.second.at > otherDeviceMemory && !candidates_.contains(entry.first) &&
               !attempts_.contains(entry.first);
    });
}

LANDialer::Turn LANDialer::turnOf(const std::string& key, const Candidate& candidate) const {
    const auto dial = lastDialed_.find(key);
    if (dial == lastDialed_.end())
        return {Turn::fresh, candidate.seenAt};
    if (dial->second.isOwed)
        return {Turn::owed, dial->second.turn.since};
    return {Turn::dialled, dial->second.at};
}

bool LANDialer::mayDial(const std::string& key, bool undialledOnly) const {
    if (attempts_.contains(key))
        return false;
    const auto dial = lastDialed_.find(key);
    if (dial == lastDialed_.end())
        return true;
    if (undialledOnly)
        return false;
    // A name that only an earlier browser reported may have gone: one dial tells.
    if (candidatesAreOld_ && dial->second.at >= browseBegan_)
        return false;
    // While the relay carries the session, the LAN is searched for the host alone.
    return !(link_.winner_.key() && dial->second.foundOtherDevice &&
             link_.scheduler_.now() - dial->second.at < otherDeviceMemory);
}

LANDialer::Dial* LANDialer::dialOf(const LANAttempt& attempt) {
    const auto dial = lastDialed_.find(attempt.key);
    return dial != lastDialed_.end() && dial->second.at == attempt.startedAt ? &dial->second
                                                                             : nullptr;
}

void LANDialer::foundOtherDevice(const LANAttempt& attempt) {
    if (Dial* dial = dialOf(attempt); dial && attempt.sawReady && !attempt.authenticated)
        dial->foundOtherDevice = true;
}

void LANDialer::fillDials(bool undialledOnly) {
    if (link_.winner_.pausesDiscovery())
        return;
    if (!browser_ || link_.networkPath_ == LinkNetworkPath::offLAN)
        return;
    while (attempts_.size() < maxAttempts) {
        const std::set<std::string> crowded = crowdedAddresses();
        const std::pair<const std::string, Candidate>* chosen = nullptr;
        std::pair<bool, Turn> chosenRank;
        for (const auto& candidate : candidates_) {
            if (!mayDial(candidate.first, undialledOnly))
                continue;
            // Names that led to a crowded address come last; among equals the first one wins.
            const std::pair rank{ledTo(candidate.first, crowded),
                                 turnOf(candidate.first, candidate.second)};
            if (!chosen || rank < chosenRank) {
                chosen = &candidate;
                chosenRank = rank;
            }
        }
        if (!chosen)
            return;
        // The candidate map may change while dialling.
        const std::string key = chosen->first;
        const NetworkEndpoint endpoint = chosen->second.endpoint;
        // The record and the attempt share their time, which tells that the one made the other.
        const Instant now = link_.scheduler_.now();
        Dial& last = lastDialed_[key];
        last = Dial{.at = now,
                    .turn = chosenRank.second,
                    .reachedAddress = std::move(last.reachedAddress),
                    .foundOtherDevice = last.foundOtherDevice};
        if (!dial(endpoint, key, now))
            return;
    }
}

bool LANDialer::dial(const NetworkEndpoint& endpoint, const std::string& key, Instant startedAt) {
    if (attempts_.contains(key) || attempts_.size() >= maxAttempts)
        return false;
    std::unique_ptr<DeviceChannelProtocol> channel;
    try {
        channel = link_.options_.makeLANChannel(link_.identity_, link_.host_.hostIdentityPublicKey,
                                                link_.host_.deviceId);
    } catch (const CoreCallError&) {
        return false;
    }
    if (!channel)
        return false;
    LinkDiag::log("dial " + key);

    auto attempt = std::make_shared<LANAttempt>(LANAttempt{.key = key,
                                                           .endpoint = endpoint,
                                                           .connection = nullptr,
                                                           .channel = std::move(channel),
                                                           .transportId = std::nullopt,
                                                           .startedAt = startedAt});
    attempt->connection = link_.network_.makeTCPConnection(endpoint, lanOptions);
    const TCPConnection* connection = attempt->connection.get();
    attempt->connection->onState =
        link_.guarded([this, key, connection](TCPConnection::State state) {
            handleConnectionState(state, key, connection);
        });
    attempt->connection->onViability = link_.guarded(
        [this, key, connection](bool viable) { handleViability(viable, key, connection); });
    attempts_[key] = attempt;
    attempt->connection->start();
    return true;
}

void LANDialer::handleConnectionState(TCPConnection::State state, const std::string& key,
                                      const TCPConnection* connection) {
    const auto entry = attempts_.find(key);
    if (entry == attempts_.end() || entry->second->connection.get() != connection)
        return;
    const std::shared_ptr<LANAttempt> attempt = entry->second;
    LinkDiag::log(fmt::format("connection {}: {}", key, description(state)));

    using enum TCPConnection::State;
    switch (state) {
    case waiting:
        return link_.winner_.winnerWaiting(attempt);
    case failed:
    case cancelled:
        return link_.winner_.discard(attempt);
    case setup:
    case preparing:
        return;
    case ready:
        link_.winner_.winnerReady(key);
        if (attempt->sawReady || !isCurrent(attempt))
            return;
        if (const auto twin = handshakingWith(*attempt)) {
            LinkDiag::log(fmt::format("dial {}: reached what {} reached", key, twin->key));
            link_.winner_.discard(attempt);
            // Names that were dialled before wait for the sweep, or a listener with many names
            // would have them dialled round and round.
            return fillDials(true);
        }
        std::shared_ptr<LANAttempt> crowded;
        if (const auto address = reachedHost(*attempt->connection)) {
            Dial* dial = dialOf(*attempt);
            // Only candidates are ordered by where they led.
            if (dial && candidates_.contains(key))
                dial->reachedAddress = *address;
            // A name never dialled there gives its slot up at once to names elsewhere, since one
            // dial tells where it leads; a name's next dial is heard first.
            const Crowding crowding = crowdingAt(*address, *attempt);
            if (crowding == Crowding::elsewhere && dial->turn.group != Turn::owed) {
                crowded = crowdedOut(*address, attempt);
                if (crowded == attempt)
                    return fillDials();
                if (!isCurrent(attempt))
                    return;
            } else if (crowding != Crowding::none) {
                hear(attempt, *address);
            }
        }
        attempt->sawReady = true;
        attempt->readyAt = link_.scheduler_.now();
        armReceive(attempt);
        drainOutbound(attempt);
        // The slot given up goes to a name elsewhere, now that this attempt counts where it is.
        if (crowded && isCurrent(attempt))
            fillDials();
        return;
    }
}

bool LANDialer::isHandshaking(const LANAttempt& attempt) {
    return attempt.sawReady && !attempt.authenticated && !attempt.hearing.isPending();
}

LANDialer::Crowding LANDialer::crowdingAt(const std::string& address, const LANAttempt& attempt) {
    // One machine may hold only a few slots with attempts that may never authenticate while the
    // slots are all taken and names wait: elsewhere, or there with a turn before the turns that
    // hold it. A dial made for no candidate, as that of the endpoint that authenticated last,
    // always stays.
    const Dial* dial = dialOf(attempt);
    if (!dial || attempts_.size() < maxAttempts ||
        handshakingAt(address, &attempt) < maxHandshakingPerAddress)
        return Crowding::none;
    const std::set<std::string> crowded = crowdedAddresses();
    Turn latest = dial->turn;
    for (const auto& [key, other] : attempts_) {
        if (const Dial* otherDial = dialOf(*other);
            otherDial && isHandshaking(*other) && reachedHost(*other->connection) == address)
            latest = std::max(latest, otherDial->turn);
    }
    Crowding crowding = Crowding::none;
    for (const auto& [key, candidate] : candidates_) {
        if (!mayDial(key, false))
            continue;
        if (!ledTo(key, crowded))
            return Crowding::elsewhere;
        if (turnOf(key, candidate) < latest)
            crowding = Crowding::earlierTurn;
    }
    return crowding;
}

void LANDialer::hear(const std::shared_ptr<LANAttempt>& attempt, const std::string& address) {
    attempt->hearing = link_.scheduler_.after(
        hearingTime, link_.guarded([this, address, weak = std::weak_ptr(attempt)] {
            const auto heard = weak.lock();
            if (!heard || !isCurrent(heard) || heard->authenticated || heard->wasHeard ||
                crowdingAt(address, *heard) == Crowding::none)
                return;
            // It had its moment and said nothing: it waits behind the others now.
            LinkDiag::log(fmt::format("dial {}: silent at crowded {}", heard->key, address));
            link_.winner_.discard(heard);
            fillDials();
        }));
}

std::shared_ptr<LANAttempt> LANDialer::crowdedOut(const std::string& address,
                                                  const std::shared_ptr<LANAttempt>& attempt) {
    const Dial* dial = dialOf(*attempt);
    std::shared_ptr<LANAttempt> leaving = attempt;
    Turn leavingTurn = dial->turn;
    for (const auto& [key, other] : attempts_) {
        const Dial* otherDial = other == attempt ? nullptr : dialOf(*other);
        if (!otherDial || !isHandshaking(*other) || reachedHost(*other->connection) != address)
            continue;
        // The newest there leaves among equals.
        const bool isLater = otherDial->turn > leavingTurn ||
                             (otherDial->turn == leavingTurn && leaving != attempt &&
                              other->readyAt > leaving->readyAt);
        if (isLater) {
            leaving = other;
            leavingTurn = otherDial->turn;
        }
    }
    LinkDiag::log(fmt::format("dial {}: {} is crowded", leaving->key, address));
    // It keeps its place in the queue, ahead of the names that take its slot.
    dialOf(*leaving)->isOwed = true;
    link_.winner_.discard(leaving);
    return leaving;
}

std::shared_ptr<LANAttempt> LANDialer::handshakingWith(const LANAttempt& attempt) const {
    const auto reached = attempt.connection->remoteEndpoint();
    if (!reached)
        return nullptr;
    const auto twin = std::ranges::find_if(attempts_, [&](const auto& entry) {
        const LANAttempt& other = *entry.second;
        return &other != &attempt && other.sawReady && !other.authenticated &&
               other.connection->remoteEndpoint() == reached;
    });
    return twin == attempts_.end() ? nullptr : twin->second;
}

std::size_t LANDialer::handshakingAt(const std::string& address, const LANAttempt* attempt) const {
    return std::ranges::count_if(attempts_, [&](const auto& entry) {
        const LANAttempt& other = *entry.second;
        return &other != attempt && isHandshaking(other) &&
               reachedHost(*other.connection) == address;
    });
}

std::set<std::string> LANDialer::crowdedAddresses() const {
    std::map<std::string, std::size_t> handshaking;
    for (const auto& [key, attempt] : attempts_) {
        if (!isHandshaking(*attempt))
            continue;
        if (const auto address = reachedHost(*attempt->connection))
            ++handshaking[*address];
    }
    std::set<std::string> crowded;
    for (const auto& [address, count] : handshaking) {
        if (count >= maxHandshakingPerAddress)
            crowded.insert(address);
    }
    return crowded;
}

bool LANDialer::ledTo(const std::string& key, const std::set<std::string>& crowded) const {
    const auto dial = lastDialed_.find(key);
    return dial != lastDialed_.end() && dial->second.reachedAddress &&
           crowded.contains(*dial->second.reachedAddress);
}

void LANDialer::handleViability(bool viable, const std::string& key,
                                const TCPConnection* connection) {
    const auto entry = attempts_.find(key);
    if (entry == attempts_.end() || entry->second->connection.get() != connection ||
        !link_.winner_.isWinner(key))
        return;
    LinkDiag::log(fmt::format("viability {}: {}", key, viable));
    link_.winner_.winnerViability(entry->second, viable);
}

void LANDialer::scheduleResume() {
    resumeTask_ = link_.scheduler_.after(link_.options_.resumePause,
                                         link_.guarded([this] { resumeDiscovery(); }));
}

void LANDialer::resumeDiscovery() {
    resumeTask_.cancel();
    // A link that was stopped in the meantime stays stopped.
    if (browser_ || link_.session_.client() || !link_.isStarted())
        return;
    LinkDiag::log("resume: re-browsing after winner loss");
    beginDiscovery();
}

void LANDialer::armReceive(const std::shared_ptr<LANAttempt>& attempt) {
    const TCPConnection* connection = attempt->connection.get();
    attempt->connection->receive(receiveLimit, link_.guarded([this, key = attempt->key, connection](
                                                                 TCPConnection::Received received) {
        handleReceive(std::move(received), key, connection);
    }));
}

void LANDialer::handleReceive(TCPConnection::Received received, const std::string& key,
                              const TCPConnection* connection) {
    const auto entry = attempts_.find(key);
    if (entry == attempts_.end() || entry->second->connection.get() != connection)
        return;
    const std::shared_ptr<LANAttempt> attempt = entry->second;

    if (!received.data.empty()) {
        attempt->wasHeard = true;
        try {
            attempt->channel->receiveBytes(received.data);
        } catch (const CoreCallError& error) {
            LinkDiag::log(fmt::format("receive {}: {} bytes rejected: {}", key,
                                      received.data.size(), error.errorDescription()));
            foundOtherDevice(*attempt);
            return link_.winner_.discard(attempt);
        }
        pumpEvents(attempt);
        if (isCurrent(attempt))
            drainOutbound(attempt);
    }
    if (received.error || received.isComplete) {
        foundOtherDevice(*attempt);
        return link_.winner_.discard(attempt);
    }
    if (isCurrent(attempt))
        armReceive(attempt);
}

void LANDialer::pumpEvents(const std::shared_ptr<LANAttempt>& attempt) {
    pumpChannel(
        *attempt, [&] { return isCurrent(attempt); },
        [&](const Bytes& record, std::uint64_t transportId) {
            link_.session_.route(record, transportId);
        },
        [&] {
            LinkDiag::log("established " + attempt->key);
            establish(attempt);
        },
        [&] {
            LinkDiag::log("closed " + attempt->key);
            foundOtherDevice(*attempt);
            link_.winner_.discard(attempt);
        });
}

void LANDialer::establish(const std::shared_ptr<LANAttempt>& attempt) {
    attempt->authenticated = true;
    if (Dial* dial = dialOf(*attempt))
        dial->foundOtherDevice = false;
    VelmorTrace::mark("transport_connected", link_.traceLabel());
    lastAuthenticatedEndpoint_ = attempt->connection->remoteEndpoint().value_or(attempt->endpoint);
    if (!link_.session_.client())
        beginSession(attempt);
    else if (link_.isRelayWinner() && link_.commandTransport())
        link_.winner_.scheduleLANPromotion(attempt);
    if (isCurrent(attempt))
        drainOutbound(attempt);
}

void LANDialer::drainOutbound(const std::shared_ptr<LANAttempt>& attempt) {
    try {
        while (auto frame = attempt->channel->nextOutbound())
            attempt->connection->send(std::move(*frame));
    } catch (const CoreCallError&) {
        link_.winner_.discard(attempt);
    }
}

bool LANDialer::beginSession(const std::shared_ptr<LANAttempt>& attempt) {
    if (!isCurrent(attempt) || !attempt->authenticated || attempt->transportId)
        return false;
    const auto sender = lanSender(attempt);
    const auto closer = lanCloser(attempt);
    const std::uint64_t transportId = link_.session_.mintTransportId();
    attempt->transportId = transportId;
    link_.session_.join(transportId, sender, closer);
    return isCurrent(attempt) && link_.session_.client();
}

SessionClient::SendFrame LANDialer::lanSender(const std::shared_ptr<LANAttempt>& attempt) {
    return [link = link_.weak_from_this(), weak = std::weak_ptr(attempt)](ByteSpan bytes,
                                                                          FrameDelivery delivery) {
        const auto self = link.lock();
        const auto attempt = weak.lock();
        if (!self || !attempt || !self->lan_.isCurrent(attempt))
            return false;
        // A doubted winner writes nothing that may be refused until it recovers or is dropped.
        // What must go goes into the connection all the same, behind what it holds: the presence
        // withdrawn as a candidate is greeted, a terminal's end. Should the session move to the
        // relay, the connection is fenced until the host has it all.
        if (delivery == FrameDelivery::refusable && self->winner_.isWinner(attempt->key) &&
            self->winner_.isSuspect())
            return false;
        try {
            attempt->channel->send(RecordChannel::control, bytes);
        } catch (const CoreCallError&) {
            self->winner_.discard(attempt);
            return false;
        }
        self->lan_.drainOutbound(attempt);
        return self->lan_.isCurrent(attempt) && self->session_.client() != nullptr;
    };
}

SessionClient::Close LANDialer::lanCloser(const std::shared_ptr<LANAttempt>& attempt) {
    return link_.guarded([this, weak = std::weak_ptr(attempt)] {
        if (const auto alive = weak.lock(); alive && isCurrent(alive))
            link_.winner_.discard(alive);
    });
}

} // namespace velmor
