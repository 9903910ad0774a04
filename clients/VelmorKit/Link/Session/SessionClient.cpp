#include "VelmorKit/Link/Session/SessionClient.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorPlatform/Lifetime.h"

namespace velmor {
namespace {

bool isCompatible(ProtocolCompatibilityKind kind) {
    return kind == ProtocolCompatibilityKind::compatible ||
           kind == ProtocolCompatibilityKind::legacyCompatible;
}

FrameDelivery deliveryOf(const FrameBody& body) {
    return match(
        body, [](const ClientPresence&) { return FrameDelivery::latestOnly; },
        [](const Hello&) { return FrameDelivery::always; },
        [](const SessionOpen&) { return FrameDelivery::always; },
        [](const TransportCommit&) { return FrameDelivery::always; },
        [](const FrameBody::ForegroundResumeComplete&) { return FrameDelivery::always; },
        [](const Unsubscribe&) { return FrameDelivery::always; },
        [](const auto&) { return FrameDelivery::refusable; });
}

} // namespace

SessionClient::SessionClient(std::string deviceId, std::string clientVersion,
                             std::unique_ptr<ClientTerminalAttachmentProtocol> terminalAttachments,
                             SendFrame sendFrame, Close closeAuthenticatedConnection)
    : deviceId_(std::move(deviceId)), clientVersion_(std::move(clientVersion)),
      sendFrame_(std::move(sendFrame)),
      closeAuthenticatedConnection_(std::move(closeAuthenticatedConnection)),
      continuity_(std::make_unique<ClientSessionContinuity>()),
      presence_(*continuity_,
                {.decisionRelayTransport = [this] { return decisionRelayTransport(); },
                 .writeBody =
                     [this](FrameBody body, std::uint64_t transportId) {
                         return writeBody(std::move(body), transportId);
                     },
                 .nextSeq = [this] { return nextSeq_; },
                 .isClosed = [this] { return didCloseAuthenticatedConnection_; }}),
      terminals_(std::move(terminalAttachments),
                 {.send = [this](FrameBody body) { return send(std::move(body)); },
                  .closeUntrusted = [this] { closeForUntrustedTerminalFailure(); }}) {}

void SessionClient::connect() {
    if (holds<State::Idle>(state()))
        connect(1, sendFrame_, closeAuthenticatedConnection_);
}

void SessionClient::connect(std::uint64_t transportId, SendFrame sendFrame,
                            Close closeAuthenticatedConnection) {
    if (didCloseAuthenticatedConnection_ || transports_.contains(transportId))
        return;
    const auto self = shared_from_this();
    // A handoff candidate: the old command transport must not keep our presence.
    if (!transports_.empty() && !presence_.withdraw())
        return closeForUntrustedTerminalFailure();
    const auto open = tryCore([&] { return continuity_->beginTransport(transportId); });
    if (!open)
        return closeForUntrustedTerminalFailure();

    transports_[transportId] = {.send = std::move(sendFrame),
                                .close = std::move(closeAuthenticatedConnection),
                                .open = *open};
    notify(onWritableChanged, false);
    if (holds<State::Idle>(state()))
        state_ = State::AwaitingHelloAck{};
    if (didCloseAuthenticatedConnection_)
        return;

    const Hello hello{.version = protocolVersion,
                      .deviceId = deviceId_,
                      .clientVersion = clientVersion_,
                      .supportedProtocolMin = protocolVersion,
                      .supportedProtocolMax = protocolVersion,
                      .decisionRelaySupported = true,
                      .foregroundResumeBarrierSupported = true};
    if (!writeBody(hello, transportId))
        closeForUntrustedTerminalFailure();
}

std::optional<std::uint64_t> SessionClient::writeBody(FrameBody body,
                                                      std::optional<std::uint64_t> transportId) {
    if (!transportId)
        transportId = continuity_->commandTransport();
    if (!transportId)
        return std::nullopt;
    const auto transport = transports_.find(*transportId);
    if (transport == transports_.end())
        return std::nullopt;

    const std::uint64_t seq = nextSeq_++;
    const FrameDelivery delivery = deliveryOf(body);
    const Bytes bytes = encodeFrame({seq, std::move(body)});
    // The writer may re-enter the client, so it runs as a copy.
    const SendFrame write = transport->second.send;
    return write(bytes, delivery) ? std::optional(seq) : std::nullopt;
}

std::optional<std::uint64_t> SessionClient::send(FrameBody body) {
    if (holds<FrameBody::ForegroundResumeComplete>(body))
        return std::nullopt;
    if (isConnected() && continuity_->commandTransport())
        return writeBody(std::move(body));
    if (holds<State::AwaitingSessionReady>(state()) && holds<FrameBody::UpdateDaemon>(body)) {
        for (const auto& [id, transport] : transports_) {
            if (transport.maintenanceOnly)
                return writeBody(std::move(body), id);
        }
    }
    return std::nullopt;
}

std::optional<WireFrame> SessionClient::receive(ByteSpan bytes, std::uint64_t transportId) {
    const auto transport = transports_.find(transportId);
    if (transport == transports_.end())
        return std::nullopt;
    auto frame = tryCore([&] { return decodeFrame(bytes); });
    if (!frame)
        return std::nullopt;
    const auto self = shared_from_this();

    if (transport->second.maintenanceOnly) {
        if (holds<FrameBody::Ack>(frame->body) || holds<FrameBody::Error>(frame->body))
            return frame;
        closeForUntrustedTerminalFailure();
        return std::nullopt;
    }

    const bool handedOn = match(
        frame->body,
        [&](const HelloAck& ack) {
            acceptHelloAck(transportId, ack);
            return false;
        },
        [&](const TransportBarrier& barrier) {
            acceptBarrier(transportId, barrier);
            return false;
        },
        [&](const SessionReady& ready) {
            acceptReady(transportId, ready);
            return false;
        },
        [&](const Ack& ack) { return continuity_->acceptAck(transportId, ack); },
        [&](const ErrorFrame& error) {
            if (error.code != ErrorCode::incompatible)
                return continuity_->acceptsOutput(transportId);
            acceptIncompatibility(transportId, error);
            return false;
        },
        [&](const FrameBody::ForegroundResumeComplete&) {
            // Only the phone sends it.
            closeForUntrustedTerminalFailure();
            return false;
        },
        [&](const auto&) { return continuity_->acceptsOutput(transportId); });
    if (!handedOn)
        return std::nullopt;
    return frame;
}

void SessionClient::acceptHelloAck(std::uint64_t transportId, const HelloAck& ack) {
    if (!transports_.at(transportId).awaitingHelloAck)
        return;
    const ProtocolCompatibility verdict = handshakeCompatibility(ack, std::nullopt);
    notify(onCompatibility, verdict);
    if (!isCompatible(verdict.kind))
        return setUnreachable();
    // The verdict's observer may have ended the session.
    const auto transport = transports_.find(transportId);
    if (transport == transports_.end())
        return;

    Transport& greeted = transport->second;
    greeted.awaitingHelloAck = false;
    greeted.host = ack.host;
    greeted.terminalHistorySupported = ack.terminalHistorySupported;
    greeted.harnessSwitchSupported = ack.harnessSwitchSupported;
    greeted.activityPushToStartSupported = ack.activityPushToStartSupported;
    greeted.decisionRelaySupported = ack.decisionRelaySupported;
    greeted.unpairDeviceSupported = ack.unpairDeviceSupported;
    greeted.foregroundResumeBarrierSupported = ack.foregroundResumeBarrierSupported;
    VelmorTrace::mark("hello_ack", traceHost);
    if (holds<State::AwaitingHelloAck>(state()))
        state_ = State::AwaitingSessionReady{};
    if (!writeBody(greeted.open, transportId))
        closeForUntrustedTerminalFailure();
}

void SessionClient::acceptIncompatibility(std::uint64_t transportId, const ErrorFrame& error) {
    const ProtocolCompatibility verdict = handshakeCompatibility(std::nullopt, error);
    notify(onCompatibility, verdict);
    const auto transport = transports_.find(transportId);
    if (transport == transports_.end())
        return;
    if (verdict.kind == ProtocolCompatibilityKind::daemonTooOld &&
        verdict.maintenanceUpdateSupported) {
        transport->second.maintenanceOnly = true;
        transport->second.awaitingHelloAck = false;
        state_ = State::AwaitingSessionReady{};
        return;
    }
    setUnreachable();
}

void SessionClient::acceptBarrier(std::uint64_t transportId, const TransportBarrier& barrier) {
    std::optional<ContinuityCommit> commit;
    try {
        commit = continuity_->acceptBarrier(transportId, barrier);
    } catch (const CoreCallError&) {
        return closeForUntrustedTerminalFailure();
    }
    // The commit goes to the candidate, which need not be the transport that fenced.
    if (commit && !writeBody(commit->commit, commit->transportId))
        closeForUntrustedTerminalFailure();
}

void SessionClient::acceptReady(std::uint64_t transportId, const SessionReady& ready) {
    const Transport& transport = transports_.at(transportId);
    if (transport.awaitingHelloAck)
        return closeForUntrustedTerminalFailure();
    const auto granted = tryCore([&] {
        return continuity_->acceptReady(transportId, ready,
                                        transport.foregroundResumeBarrierSupported);
    });
    if (!granted)
        return closeForUntrustedTerminalFailure();
    if (!*granted)
        return;

    state_ = State::Connected{transport.host};
    // The owner retires the others.
    std::erase_if(transports_, [&](const auto& entry) { return entry.first != transportId; });
    // Before anyone hears that the session can carry commands again.
    terminals_.writeUnwrittenEnds();
    VelmorTrace::mark("session_ready", traceHost);
    notify(onTransportReady, transportId);
    notify(onWritableChanged, true);
    presence_.publishIfEligible();
    presence_.attemptResumeCompletion(false);
}

bool SessionClient::transportLost(std::uint64_t transportId) {
    const bool lost = continuity_->transportLost(transportId);
    if (lost)
        disconnect();
    return lost;
}

void SessionClient::disconnect() {
    presence_.reset();
    continuity_->reset();
    transports_.clear();
    didCloseAuthenticatedConnection_ = true;
    state_ = State::Closed{};
    notify(onWritableChanged, false);
}

void SessionClient::closeForUntrustedTerminalFailure() {
    if (didCloseAuthenticatedConnection_)
        return;
    const auto self = shared_from_this();
    didCloseAuthenticatedConnection_ = true;
    state_ = State::Closed{};
    continuity_->reset();
    notify(onWritableChanged, false);

    std::vector<Close> closers;
    for (auto& [id, transport] : transports_)
        closers.push_back(std::move(transport.close));
    transports_.clear();
    if (closers.empty())
        return notify(closeAuthenticatedConnection_);
    for (const Close& close : closers)
        notify(close);
}

void SessionClient::setUnreachable() {
    closeForUntrustedTerminalFailure();
    state_ = State::Unreachable{ErrorCode::incompatible};
}

const SessionClient::Transport* SessionClient::commandTransport() const {
    const auto id = continuity_->commandTransport();
    if (!id)
        return nullptr;
    const auto transport = transports_.find(*id);
    return transport == transports_.end() ? nullptr : &transport->second;
}

bool SessionClient::harnessSwitchSupported() const {
    const Transport* transport = commandTransport();
    return transport && transport->harnessSwitchSupported;
}

bool SessionClient::activityPushToStartSupported() const {
    const Transport* transport = commandTransport();
    return transport && transport->activityPushToStartSupported;
}

bool SessionClient::decisionRelaySupported() const {
    const Transport* transport = commandTransport();
    return transport && transport->decisionRelaySupported;
}

bool SessionClient::unpairDeviceSupported() const {
    const Transport* transport = commandTransport();
    return transport && transport->unpairDeviceSupported;
}

std::optional<std::uint64_t> SessionClient::commandTransportId() const {
    return continuity_->commandTransport();
}

bool SessionClient::canSendMaintenanceUpdate() const {
    return holds<State::AwaitingSessionReady>(state()) &&
           std::ranges::any_of(transports_,
                               [](const auto& entry) { return entry.second.maintenanceOnly; });
}

std::optional<std::uint64_t> SessionClient::decisionRelayTransport() const {
    return isConnected() && decisionRelaySupported() ? commandTransportId() : std::nullopt;
}

// Presence and foreground.

void SessionClient::setForeground(bool foreground) {
    if (!foreground) {
        presence_.withdraw();
        return;
    }
    const auto self = shared_from_this();
    presence_.enterForeground();
}

void SessionClient::reaffirmPresence() {
    const auto self = shared_from_this();
    presence_.reaffirm();
}

std::optional<std::uint64_t> SessionClient::completeForegroundResume() {
    const auto self = shared_from_this();
    return presence_.attemptResumeCompletion(true);
}

// Terminal attachments. The client checks that the session can carry each call before it hands
// the call to the router.

TerminalAttachResult SessionClient::beginTerminal(std::string_view paneId, std::uint64_t epoch,
                                                  std::uint32_t rows, std::uint32_t cols) {
    if (!isConnected() || !continuity_->commandTransport())
        return std::unexpected(TerminalAttachRefusal::unavailable);
    const auto self = shared_from_this();
    return terminals_.beginTerminal(paneId, epoch, rows, cols);
}

TerminalAttachResult SessionClient::resumeTerminal(std::string_view paneId, std::uint64_t epoch,
                                                   std::uint32_t rows, std::uint32_t cols,
                                                   const CatalogSnapshot& catalog) {
    if (!isConnected() || !continuity_->commandTransport())
        return std::unexpected(TerminalAttachRefusal::unavailable);
    const auto self = shared_from_this();
    return terminals_.resumeTerminal(paneId, epoch, rows, cols, catalog);
}

bool SessionClient::sendTerminalInput(const TerminalAttachmentRoute& route, ByteSpan bytes) {
    if (!continuity_->commandTransport())
        return false;
    const auto self = shared_from_this();
    return terminals_.sendTerminalInput(route, bytes);
}

bool SessionClient::sendTerminalResize(const TerminalAttachmentRoute& route, std::uint32_t rows,
                                       std::uint32_t cols) {
    if (!continuity_->commandTransport())
        return false;
    const auto self = shared_from_this();
    return terminals_.sendTerminalResize(route, rows, cols);
}

std::optional<std::uint64_t> SessionClient::sendTerminalScroll(const TerminalAttachmentRoute& route,
                                                               std::int32_t lines) {
    if (!continuity_->commandTransport())
        return std::nullopt;
    const auto self = shared_from_this();
    return terminals_.sendTerminalScroll(route, lines);
}

std::optional<std::uint64_t>
SessionClient::sendTerminalHistory(const TerminalAttachmentRoute& route) {
    const Transport* command = commandTransport();
    if (!command || !command->terminalHistorySupported)
        return std::nullopt;
    const auto self = shared_from_this();
    return terminals_.sendTerminalHistory(route);
}

void SessionClient::cancelTerminalHistory(const TerminalAttachmentRoute& route,
                                          std::uint64_t sequence) {
    terminals_.cancelTerminalHistory(route, sequence);
}

std::optional<std::uint64_t> SessionClient::endTerminal(const TerminalAttachmentRoute& route) {
    const auto self = shared_from_this();
    return terminals_.endTerminal(route);
}

void SessionClient::failTerminal(const TerminalAttachmentRoute& route) {
    const auto self = shared_from_this();
    terminals_.failTerminal(route);
}

std::optional<SessionClient::TerminalFrameResult>
SessionClient::acceptTerminalFrame(const WireFrame& frame) {
    if (didCloseAuthenticatedConnection_)
        return std::nullopt;
    const auto self = shared_from_this();
    return terminals_.acceptTerminalFrame(frame);
}

} // namespace velmor
