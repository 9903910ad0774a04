#pragma once

#include "VelmorKit/Link/Session/SessionClient.h"
#include "VelmorPlatform/Lifetime.h"

namespace velmor {

/// Ties one session client to the application's foreground over a single transport, id 1: each
/// foreground period greets the host with a fresh client, and the background ends it and closes the
/// transport. It also tells whether a catalog snapshot has come since the client was made, so that
/// screens can tell fresh data from what was left over. Main thread only.
class ConnectionLifecycle {
public:
    /// Makes a client whose own send and close functions reach the transport.
    using MakeClient = std::function<std::shared_ptr<SessionClient>()>;

    ConnectionLifecycle(MakeClient makeClient, std::function<void()> closeTransport)
        : makeClient_(std::move(makeClient)), closeTransport_(std::move(closeTransport)) {}

    /// The client of the current foreground period.
    const std::shared_ptr<SessionClient>& client() const { return client_.value(); }
    const QProperty<std::shared_ptr<SessionClient>>& clientProperty() const { return client_; }

    /// False whenever there is no client.
    bool hasFreshSnapshot() const { return hasFreshSnapshot_.value(); }
    const QProperty<bool>& hasFreshSnapshotProperty() const { return hasFreshSnapshot_; }

    /// Makes a client and greets the host, unless a client exists.
    void enterForeground();

    /// Disconnects the client and closes the transport, if there is a client.
    void enterBackground();

    std::optional<std::uint64_t> send(FrameBody body);

    /// Offers one decrypted record of the transport to the client.
    void receive(ByteSpan bytes);

private:
    QProperty<std::shared_ptr<SessionClient>> client_;
    QProperty<bool> hasFreshSnapshot_{false};
    MakeClient makeClient_;
    std::function<void()> closeTransport_;
    Lifetime lifetime_;
};

} // namespace velmor
