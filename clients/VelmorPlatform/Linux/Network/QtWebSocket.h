#pragma once

#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Linux/Network/LaterEvents.h"
#include "VelmorPlatform/Network/WebSocket.h"

#include <memory>

class QWebSocket;

namespace velmor {

/// A web socket over Qt's, which checks certificates against the system's authorities.
class QtWebSocket final : public WebSocket {
public:
    /// Bytes that the server hasn't taken yet, the pongs that Qt sends by itself and the TLS
    /// records that wait included. A server that leaves more unread ends the socket.
    static constexpr std::int64_t largestBacklog = 8 << 20;
    /// Received messages that the owner hasn't been handed yet. A server that sends more, faster
    /// than they are handed on, ends the socket.
    static constexpr std::size_t mostUnreadMessages = 4096;
    static constexpr std::size_t largestUnreadBytes = 8 << 20;
    /// How long queued messages and the close frame get to leave.
    static constexpr Duration closingLimit = 3s;

    QtWebSocket(Scheduler& scheduler, std::string url);
    ~QtWebSocket() override;

    void start() override;
    bool send(ByteSpan bytes) override;
    void close(std::uint16_t code) override;

private:
    void receive(Message message);
    /// Ends the socket and drops its connection, for a server that doesn't keep to the bounds.
    void cutOff(std::string reason);
    void end(Ending ending);
    void letGo(std::uint16_t code);

    std::string url_;
    std::unique_ptr<QWebSocket> socket_;
    std::size_t unreadMessages_ = 0;
    std::size_t unreadBytes_ = 0;
    bool isOpen_ = false;
    bool hasEnded_ = false;
    LaterEvents events_;
    Lifetime lifetime_;
};

} // namespace velmor
