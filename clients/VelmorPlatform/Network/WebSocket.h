#pragma once

#include "VelmorPlatform/Bytes.h"

#include <functional>
#include <optional>
#include <string>

namespace velmor {

/// One client web socket. It checks the server's certificate and name, and keeps no cookies or
/// credentials. It follows the rules stated in Network.h; destroying it closes it as going away.
class WebSocket {
public:
    static constexpr std::uint16_t goingAway = 1001;

    /// A larger incoming message ends the socket before it is buffered whole.
    static constexpr std::size_t largestMessage = 1 << 20;

    struct Message {
        bool isBinary = true;
        Bytes data;
    };

    struct Ending {
        /// The status with which the server refused the upgrade.
        std::optional<int> httpStatus;
        /// The code of the close frame that the server sent.
        std::optional<std::uint16_t> closeCode;
        /// For diagnostics. It never holds the URL, which may carry a token.
        std::string reason;
    };

    virtual ~WebSocket() = default;

    /// Called at most once, before any message.
    std::function<void()> onOpen;

    std::function<void(Message)> onMessage;

    /// Called at most once, after the last message: the socket could not be opened, broke, or was
    /// closed by the server. A failed write is reported this way too.
    std::function<void(Ending)> onEnd;

    /// Begins to connect. Call it once.
    virtual void start() = 0;

    /// Queues one binary message. False, with nothing sent, unless the socket is open.
    virtual bool send(ByteSpan bytes) = 0;

    /// Sends a close frame without a reason, or gives up connecting; nothing is reported
    /// afterwards, and a second call does nothing. Queued messages and the frame get a few seconds
    /// to leave, even when the object is destroyed meanwhile.
    virtual void close(std::uint16_t code) = 0;
};

} // namespace velmor
