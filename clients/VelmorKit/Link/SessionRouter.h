#pragma once

#include "VelmorKit/Link/Session/SessionClient.h"

#include <QProperty>

namespace velmor {

class HostLink;

/// The logical session of a host link: it makes the session client when the first transport
/// authenticates, registers every later transport with it under an id minted here, hands each
/// record that the client lets through to the link's callbacks, and keeps the host's picture.
/// Main thread only.
class SessionRouter {
public:
    explicit SessionRouter(HostLink& link) : link_(link) {}

    const std::shared_ptr<SessionClient>& client() const { return client_; }
    std::optional<std::uint64_t> commandTransport() const {
        return client_ ? client_->commandTransportId() : std::nullopt;
    }
    /// The host's own `Peer`, as last received on a session; kept across sessions.
    const std::optional<Peer>& lastPeer() const { return lastPeer_; }
    /// The verdict of the latest handshake; kept across sessions.
    const QProperty<std::optional<ProtocolCompatibility>>& compatibility() const {
        return compatibility_;
    }

    /// A transport id that the link has never handed out.
    std::uint64_t mintTransportId() { return nextTransportId_++; }

    /// Makes the client when there is none, registers the transport with it, which greets the
    /// host, and gives the transport the handoff deadline.
    void join(std::uint64_t transportId, SessionClient::SendFrame send, SessionClient::Close close);

    /// Offers one decrypted record of a transport to the session, and hands what it lets through
    /// to the link's callbacks.
    void route(const Bytes& bytes, std::uint64_t transportId);

    /// Takes the host's `Peer` when a transport wins with one, and asks for its picture.
    void takePeer(const Peer& peer);
    /// Asks the host for its picture, at most once a session, unless the cached one is current.
    void considerImageRequest(const Peer& peer);

    /// Lets go of the client; the caller disconnects it. Its attachments go with it.
    std::shared_ptr<SessionClient> release() {
        terminalsToEnd_.clear();
        return std::exchange(client_, nullptr);
    }

    /// Keeps an attachment whose owner has let go of it while the session can't end it, so that
    /// it still counts against the session's limit: it is ended by `endTerminalsLetGo`, or
    /// counted free when the host ends it first.
    void endTerminalLater(const TerminalAttachmentRoute& route);
    /// Ends the attachments kept by `endTerminalLater`; for when the session can write again.
    void endTerminalsLetGo();

private:
    void prepare(SessionClient::SendFrame send, SessionClient::Close close);
    void handleHostImage(const HostImage& image);
    /// Has the guard count an attachment kept by `endTerminalLater` free when the host ends it,
    /// as no one else is left to show it the end.
    void acceptEndOfTerminalLetGo(const WireFrame& frame);

    HostLink& link_;
    std::shared_ptr<SessionClient> client_;
    std::uint64_t nextTransportId_ = 1;
    std::optional<Peer> lastPeer_;
    bool didRequestImageThisConnection_ = false;
    /// Set from a picture request to the reply that answers it, so that a host can't make the
    /// phone store and republish pictures that it never asked for.
    bool awaitsImage_ = false;
    QProperty<std::optional<ProtocolCompatibility>> compatibility_;
    /// Attachments of the current client let go of while it could not end them.
    std::vector<TerminalAttachmentRoute> terminalsToEnd_;
};

} // namespace velmor
