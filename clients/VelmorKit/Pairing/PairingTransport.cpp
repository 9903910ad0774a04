#include "VelmorKit/Pairing/PairingTransport.h"

#include "VelmorKit/Link/Relay/WANSignalingEndpoint.h"
#include "VelmorPlatform/Digest.h"
#include "VelmorPlatform/Encoding.h"

#include <algorithm>

namespace velmor {
namespace {

constexpr std::size_t hostIdentityLength = 33;
constexpr std::size_t tokenLength = 22;

bool isTokenCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '_';
}

/// "[fe80::1%en0]" names the same host as "fe80::1%en0".
std::string bareHost(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

} // namespace

std::optional<std::string> pairingRendezvousURL(std::string_view baseURL, ByteSpan hostIdentity,
                                                std::string_view token) {
    if (hostIdentity.size() != hostIdentityLength || token.size() != tokenLength ||
        !std::ranges::all_of(token, isTokenCharacter))
        return std::nullopt;
    const std::string path =
        "/v1/pair/" + Hex::encode(sha256(hostIdentity)) + "/client/" + std::string(token);
    auto url = signalingWebSocketURL(baseURL, path);
    return url ? std::optional(std::move(*url)) : std::nullopt;
}

// LAN.

LANPairingTransport::LANPairingTransport(Network& network, std::string host, std::uint16_t port)
    : connection_(network.makeTCPConnection(
          NetworkEndpointCases::HostPort{.host = bareHost(std::move(host)), .port = port}, {})) {}

void LANPairingTransport::start() {
    connection_->onState =
        lifetime_.guard([this](TCPConnection::State state) { handleState(state); });
    connection_->start();
}

void LANPairingTransport::handleState(TCPConnection::State state) {
    using enum TCPConnection::State;
    switch (state) {
    case ready:
        if (opened_)
            return;
        opened_ = true;
        {
            const auto alive = lifetime_.watch();
            notify(onOpen);
            if (!alive)
                return;
        }
        armReceive();
        return;
    case failed:
    case cancelled:
        close();
        return;
    case setup:
    case preparing:
    case waiting:
        return;
    }
}

void LANPairingTransport::armReceive() {
    connection_->receive(largestRead, lifetime_.guard([this](TCPConnection::Received received) {
        if (!received.data.empty()) {
            const auto alive = lifetime_.watch();
            notify(onReceive, std::move(received.data));
            if (!alive)
                return;
        }
        // A close from here leaves the connection to its owner.
        if (received.error || received.isComplete) {
            close();
            return;
        }
        armReceive();
    }));
}

void LANPairingTransport::close() {
    if (closed_)
        return;
    closed_ = true;
    notify(onClose, PairingTransportEnding::unspecified);
}

void LANPairingTransport::send(Bytes bytes) {
    // A failed write shows in the connection's state.
    connection_->send(std::move(bytes));
}

void LANPairingTransport::cancel() {
    connection_->cancel();
}

// Rendezvous.

RendezvousPairingTransport::RendezvousPairingTransport(Network& network, std::string url)
    : network_(network), url_(std::move(url)) {}

RendezvousPairingTransport::~RendezvousPairingTransport() = default;

WebSocket& RendezvousPairingTransport::socket() {
    if (!socket_) {
        socket_ = network_.makeWebSocket(url_);
        socket_->onOpen = lifetime_.guard([this] {
            // Messages follow the open on later turns; nothing needs arming here.
            notify(onOpen);
        });
        socket_->onMessage = lifetime_.guard(
            [this](WebSocket::Message message) { handleMessage(std::move(message)); });
        socket_->onEnd =
            lifetime_.guard([this](const WebSocket::Ending& ending) { handleEnd(ending); });
    }
    return *socket_;
}

void RendezvousPairingTransport::start() {
    socket().start();
}

void RendezvousPairingTransport::handleMessage(WebSocket::Message message) {
    if (notifiedClose_)
        return;
    if (!message.isBinary || message.data.size() > largestPairingMessage) {
        // The socket goes first: the receiver of the close may free this transport.
        if (socket_)
            socket_->close(WebSocket::goingAway);
        close(PairingTransportEnding::unspecified);
        return;
    }
    notify(onReceive, std::move(message.data));
}

void RendezvousPairingTransport::handleEnd(const WebSocket::Ending& ending) {
    if (ending.httpStatus == tokenRefusedStatus)
        close(PairingTransportEnding::tokenRefused);
    else if (ending.closeCode == hostUnavailableCode)
        close(PairingTransportEnding::hostUnavailable);
    else
        close(PairingTransportEnding::unspecified);
}

void RendezvousPairingTransport::send(Bytes bytes) {
    if (notifiedClose_)
        return;
    if (bytes.size() > largestPairingMessage || !socket().send(bytes))
        close(PairingTransportEnding::unspecified);
}

void RendezvousPairingTransport::cancel() {
    notifiedClose_ = true;
    if (socket_)
        socket_->close(WebSocket::goingAway);
}

void RendezvousPairingTransport::close(PairingTransportEnding ending) {
    if (notifiedClose_)
        return;
    notifiedClose_ = true;
    notify(onClose, ending);
}

PairingTransportFactory defaultPairingTransportFactory(Network& network) {
    return [&network](const PairingRoute& route) -> std::shared_ptr<PairingTransport> {
        if (const auto* lan = std::get_if<PairingRouteCases::LAN>(&route))
            return std::make_shared<LANPairingTransport>(network, lan->host, lan->port);
        return std::make_shared<RendezvousPairingTransport>(
            network, std::get<PairingRouteCases::Rendezvous>(route).url);
    };
}

} // namespace velmor
