// The link's own part: its operations, the network path, the published state, and the teardowns
// that end the session or the whole link.

#include "VelmorKit/Link/HostLink.h"

#include "VelmorKit/Common/VelmorTrace.h"

namespace velmor {
namespace {

HostLink::ChannelMaker reconnectChannel() {
    return [](const DeviceIdentity& identity, ByteSpan hostKey, ByteSpan deviceId) {
        return std::make_unique<DeviceChannel>(
            DeviceChannel::reconnect(identity, hostKey, deviceId, ""));
    };
}

} // namespace

std::shared_ptr<HostLink> HostLink::make(Scheduler& scheduler, Network& network, PairedHost host,
                                         DeviceIdentity identity, std::string clientVersion,
                                         Callbacks callbacks,
                                         std::shared_ptr<HostPictureCaching> pictureCache,
                                         Options options) {
    if (!options.connectWAN) {
        options.connectWAN = [&scheduler, &network](WANConnectRequest request,
                                                    WANConnectSequence::Done done) {
            return std::shared_ptr<void>(
                WANDirectSocket::connect(scheduler, network, std::move(request), std::move(done)));
        };
    }
    if (!options.makeLANChannel)
        options.makeLANChannel = reconnectChannel();
    if (!options.makeRelayChannel)
        options.makeRelayChannel = reconnectChannel();
    return std::shared_ptr<HostLink>(new HostLink(
        scheduler, network, std::move(host), std::move(identity), std::move(clientVersion),
        std::move(callbacks), std::move(pictureCache), std::move(options)));
}

HostLink::HostLink(Scheduler& scheduler, Network& network, PairedHost host, DeviceIdentity identity,
                   std::string clientVersion, Callbacks callbacks,
                   std::shared_ptr<HostPictureCaching> pictureCache, Options options)
    : scheduler_(scheduler), network_(network), host_(std::move(host)),
      identity_(std::move(identity)), clientVersion_(std::move(clientVersion)),
      options_(std::move(options)), callbacks_(std::move(callbacks)),
      pictureCache_(std::move(pictureCache)), lan_(*this), winner_(*this), relay_(*this),
      session_(*this) {}

HostLink::NetworkPath HostLink::classify(const NetworkPathStatus& status) {
    if (!status.isSatisfied)
        return NetworkPath::unavailable;
    if (status.usesWiFi || status.usesWiredEthernet)
        return NetworkPath::local;
    if (status.usesCellular && !status.usesOther)
        return NetworkPath::offLAN;
    return NetworkPath::unknown;
}

bool HostLink::isRelayWinner() const {
    const auto& relay = relay_.attempt();
    const std::optional<std::string> relayKey = relay ? std::optional(relay->key) : std::nullopt;
    // Two absent keys count as equal.
    return relayKey == winner_.key();
}

void HostLink::showConnection(HostPresence presence, std::optional<HostConnectionRoute> route) {
    const HostConnectionStatus status(presence, route);
    if (status == connectionStatus())
        return;
    connectionStatus_ = status;
    notify(onConnectionChange, status);
}

void HostLink::start() {
    scheduler_.requireOwnThread();
    if (lan_.isDiscovering() || session_.client())
        return;
    lan_.cancelResume();
    VelmorTrace::mark("dial_started", traceLabel());
    startPathMonitor();
    lan_.beginDiscovery();
}

void HostLink::stop() {
    scheduler_.requireOwnThread();
    const auto self = shared_from_this();
    run_.renew();
    if (const auto current = session_.client())
        current->disconnect();
    winner_.cancelHandoffTasks();
    setTransportWritable(false);

    pathMonitor_.reset();
    networkPath_ = NetworkPath::unknown;
    pathLeftLocalSinceWin_ = false;
    winner_.cancelGrace();
    relay_.retire();
    lan_.stop();
    winner_.forget();
    session_.release();

    showConnection(HostPresence::unknown, std::nullopt);
    reportPresence(HostPresence::unknown);
}

void HostLink::setSelected(bool selected) {
    scheduler_.requireOwnThread();
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    if (lan_.isDiscovering() && !winner_.key() && !relay_.setupStarted())
        relay_.scheduleSetup();
    if (selected && networkPath_ == NetworkPath::local)
        winner_.startLANReturnProbe();
}

void HostLink::setForeground(bool foreground) {
    scheduler_.requireOwnThread();
    // The writability callback may drop the caller's reference.
    const auto self = shared_from_this();
    const bool cameToTheForeground = foreground && !appIsForeground_;
    appIsForeground_ = foreground;
    // Back in the foreground while the relay carries the session, the LAN is searched again soon.
    if (cameToTheForeground && networkPath_ == NetworkPath::local)
        winner_.startLANReturnProbe();
    if (const auto current = session_.client()) {
        if (!foreground) {
            current->revokeClientPresence();
            return refreshTransportWritable();
        }
        // The client publishes its presence and, when one is due, the foreground-resume
        // completion on the admitted transport.
        current->setForeground(true);
        refreshTransportWritable();
    } else {
        refreshTransportWritable();
        if (!foreground)
            return;
    }
    if (const auto& peer = session_.lastPeer())
        session_.considerImageRequest(*peer);
}

void HostLink::revokeClientPresence() {
    scheduler_.requireOwnThread();
    // A writer that fails drops its transport, and the session's loss may drop the link.
    const auto self = shared_from_this();
    appIsForeground_ = false;
    if (const auto current = session_.client())
        current->revokeClientPresence();
    refreshTransportWritable();
}

std::optional<std::uint64_t> HostLink::send(FrameBody body) {
    scheduler_.requireOwnThread();
    if (!appIsForeground_)
        return std::nullopt;
    const auto self = shared_from_this();
    refreshTransportWritable();
    const auto current = session_.client();
    if (holds<FrameBody::UpdateDaemon>(body) && current && current->canSendMaintenanceUpdate())
        return current->send(std::move(body));
    if (holds<Decision>(body) && !decisionAuthorityTransportId())
        return std::nullopt;
    if (!isTransportWritable() || !current)
        return std::nullopt;
    return toldIfRefused(current->send(std::move(body)));
}

std::optional<std::uint64_t> HostLink::decisionAuthorityTransportId() const {
    const auto& client = session_.client();
    if (!isTransportWritable() || !client || !client->decisionRelaySupported() ||
        !client->locallyForeground())
        return std::nullopt;
    const auto presence = client->presenceTransportId();
    if (!presence || presence != commandTransport())
        return std::nullopt;
    return presence;
}

// The network path.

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
    } else if (lan_.isDiscovering()) {
        switch (path) {
        case NetworkPath::offLAN:
            for (const auto& [key, attempt] : std::map(lan_.attempts()))
                winner_.discard(attempt);
            break;
        case NetworkPath::local:
            lan_.dialLastAuthenticated();
            lan_.fillDials();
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

// The logical session and its writability.

void HostLink::loseLogicalSession() {
    const auto self = shared_from_this();
    if (const auto ended = session_.release())
        ended->disconnect();
    winner_.forget();
    pathLeftLocalSinceWin_ = false;
    winner_.cancelHandoffTasks();
    const auto run = run_.watch();
    setTransportWritable(false);
    winner_.cancelGrace();
    relay_.retire();
    lan_.abandon();
    if (!run || !isStarted())
        return;
    showConnection(HostPresence::unreachable, std::nullopt);
    reportPresence(HostPresence::unreachable);
    if (run)
        lan_.scheduleResume();
}

void HostLink::refreshTransportWritable() {
    const auto command = commandTransport();
    if (!appIsForeground_ || !command || lan_.isFencing() || relay_.isDraining())
        return setTransportWritable(false);
    if (const auto& relay = relay_.attempt(); relay && relay->transportId == command)
        return setTransportWritable(relay->socket->canSend() && !relay_.isBackedUp());
    const auto lan = lan_.carrying(*command);
    setTransportWritable(lan && lan->connection->state() == TCPConnection::State::ready &&
                         !winner_.isSuspect());
}

void HostLink::setTransportWritable(bool writable) {
    if (writable == isTransportWritable())
        return;
    isTransportWritable_ = writable;
    if (writable) {
        // Before anyone hears of it, so that the room they leave is there for the next terminal.
        session_.endTerminalsLetGo();
        if (!isTransportWritable())
            return;
    }
    notify(onTransportWritable, writable);
}

// Terminal calls.

template <class Result>
Result HostLink::toldIfRefused(Result result) {
    if (!result) {
        // Hearing of it may drop the caller's reference.
        const auto self = shared_from_this();
        refreshTransportWritable();
    }
    return result;
}

std::shared_ptr<SessionClient> HostLink::writableClient() {
    const auto self = shared_from_this();
    refreshTransportWritable();
    return isTransportWritable() ? session_.client() : nullptr;
}

TerminalAttachResult HostLink::beginTerminal(std::string_view paneId, std::uint64_t epoch,
                                             std::uint32_t rows, std::uint32_t cols) {
    scheduler_.requireOwnThread();
    const auto current = writableClient();
    if (!current)
        return std::unexpected(TerminalAttachRefusal::unavailable);
    return toldIfRefused(current->beginTerminal(paneId, epoch, rows, cols));
}

TerminalAttachResult HostLink::resumeTerminal(std::string_view paneId, std::uint64_t epoch,
                                              std::uint32_t rows, std::uint32_t cols,
                                              const CatalogSnapshot& catalog) {
    scheduler_.requireOwnThread();
    const auto current = writableClient();
    if (!current)
        return std::unexpected(TerminalAttachRefusal::unavailable);
    return toldIfRefused(current->resumeTerminal(paneId, epoch, rows, cols, catalog));
}

std::optional<std::uint64_t> HostLink::completeForegroundResume() {
    scheduler_.requireOwnThread();
    const auto current = writableClient();
    return current ? toldIfRefused(current->completeForegroundResume()) : std::nullopt;
}

std::optional<SessionClient::TerminalFrameResult>
HostLink::acceptTerminalFrame(const WireFrame& frame) {
    scheduler_.requireOwnThread();
    const auto current = session_.client();
    return current ? current->acceptTerminalFrame(frame) : std::nullopt;
}

bool HostLink::sendTerminalInput(const TerminalAttachmentRoute& route, ByteSpan bytes) {
    scheduler_.requireOwnThread();
    const auto current = writableClient();
    return current && toldIfRefused(current->sendTerminalInput(route, bytes));
}

bool HostLink::sendTerminalResize(const TerminalAttachmentRoute& route, std::uint32_t rows,
                                  std::uint32_t cols) {
    scheduler_.requireOwnThread();
    const auto current = writableClient();
    return current && toldIfRefused(current->sendTerminalResize(route, rows, cols));
}

std::optional<std::uint64_t> HostLink::sendTerminalScroll(const TerminalAttachmentRoute& route,
                                                          std::int32_t lines) {
    scheduler_.requireOwnThread();
    const auto current = writableClient();
    return current ? toldIfRefused(current->sendTerminalScroll(route, lines)) : std::nullopt;
}

std::optional<std::uint64_t> HostLink::sendTerminalHistory(const TerminalAttachmentRoute& route) {
    scheduler_.requireOwnThread();
    const auto current = writableClient();
    return current ? toldIfRefused(current->sendTerminalHistory(route)) : std::nullopt;
}

void HostLink::cancelTerminalHistory(const TerminalAttachmentRoute& route, std::uint64_t sequence) {
    scheduler_.requireOwnThread();
    if (const auto current = session_.client(); current && appIsForeground_)
        current->cancelTerminalHistory(route, sequence);
}

std::optional<std::uint64_t> HostLink::endTerminal(const TerminalAttachmentRoute& route) {
    scheduler_.requireOwnThread();
    const auto current = session_.client();
    if (!current)
        return std::nullopt;
    if (!appIsForeground_) {
        // Whoever let go of it won't ask again, and it would count against the session's limit
        // until the session ends.
        session_.endTerminalLater(route);
        return std::nullopt;
    }
    return current->endTerminal(route);
}

void HostLink::failTerminal(const TerminalAttachmentRoute& route) {
    scheduler_.requireOwnThread();
    if (const auto current = session_.client(); current && appIsForeground_)
        current->failTerminal(route);
}

} // namespace velmor
