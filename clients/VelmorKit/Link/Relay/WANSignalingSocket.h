#pragma once

#include "VelmorKit/Link/Relay/WANInbound.h"
#include "VelmorPlatform/Network/WebSocket.h"

namespace velmor {

/// The web socket over which one relay attempt exchanges descriptions and candidates.
/// Main thread only.
class WANSignalingSocket {
public:
    WANSignalingSocket(Scheduler& scheduler, std::unique_ptr<WebSocket> socket);

    /// Opens the socket. Call it once.
    void start(Completion<WANResult<>> done);

    /// Sends one binary message. One of more than 64 KiB fails with `transport`.
    WANResult<> send(ByteSpan message);

    /// Waits for the next message. A text message or an oversized one fails with `transport`.
    /// Once the messages end, or more wait unread than a whole exchange brings, the socket is
    /// closed: a server that goes on sending is cut off.
    void receive(Completion<WANResult<Bytes>> done) { inbound_.next(std::move(done)); }

    /// Closes the socket as going away, once. Whatever waits fails with `Cancelled`.
    void cancel();

private:
    void handleMessage(WebSocket::Message message);
    /// Closes the socket as going away, once, and leaves the messages that wait to their reader.
    void shut();
    void failOpening(WANFailure failure);

    Scheduler& scheduler_;
    std::unique_ptr<WebSocket> socket_;
    WANInbound inbound_;
    Completion<WANResult<>> opened_;
    Task openingFailure_;
    bool cancelled_ = false;
};

} // namespace velmor
