#pragma once

#include "VelmorPlatform/Bytes.h"

#include <functional>

namespace velmor {

/// An ordered, reliable WebRTC data channel. It follows the rules stated in Network.h, and may be
/// destroyed before or after its peer connection.
class DataChannel {
public:
    enum class State { connecting, open, closing, closed };

    struct Message {
        bool isBinary = true;
        Bytes data;
    };

    virtual ~DataChannel() = default;

    /// Called with each new state. `open` comes before the first message, `closed` after the last.
    std::function<void(State)> onState;

    /// Called with each message, in order. Only a bounded number wait for the main thread: beyond
    /// it the implementation holds the sender back, or closes the channel.
    std::function<void(Message)> onMessage;

    /// The state last reported; `connecting` at first, and `closed` after `close()`.
    virtual State state() const = 0;

    /// The bytes that `send` accepted and that have not left yet.
    virtual std::uint64_t bufferedAmount() const = 0;

    /// Queues one binary message. False when the channel refuses it.
    virtual bool send(ByteSpan bytes) = 0;

    /// Nothing is reported afterwards, and a second call does nothing.
    virtual void close() = 0;
};

} // namespace velmor
