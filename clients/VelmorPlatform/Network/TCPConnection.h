#pragma once

#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Network/NetworkEndpoint.h"
#include "VelmorPlatform/Scheduler.h"

#include <optional>

namespace velmor {

struct TCPOptions {
    struct Keepalive {
        std::chrono::seconds idle;
        std::chrono::seconds interval;
        int count;
        bool operator==(const Keepalive&) const = default;
    };

    /// Off when absent.
    std::optional<Keepalive> keepalive;
};

/// One outgoing TCP connection, without TLS. It follows the rules stated in Network.h.
class TCPConnection {
public:
    enum class State {
        /// Not started.
        setup,
        /// Resolving the endpoint and trying its addresses.
        preparing,
        /// There is no way to the peer for now; the connection carries on when one appears. A
        /// ready connection waits while what it sent goes unacknowledged for a few seconds, and
        /// is ready again at the next acknowledgement; it goes on moving bytes meanwhile.
        waiting,
        ready,
        /// Final: refused, not resolved, reset or timed out. With keepalive, a connection times
        /// out once the peer has been silent, or left what was sent unacknowledged, for the
        /// keepalive's whole span (idle, then each probe's interval).
        failed,
        /// Final: after `cancel()`.
        cancelled,
    };

    struct Received {
        Bytes data;
        /// The peer ended the stream, and `data` is the last of it.
        bool isComplete = false;
        /// The connection broke after `data`.
        std::optional<std::string> error;
    };

    virtual ~TCPConnection() = default;

    /// Called with each new state.
    std::function<void(State)> onState;

    /// Called with false when a connection that was ready can't move bytes for now (its local
    /// address or its link went away), and with true when it can again.
    std::function<void(bool viable)> onViability;

    /// Called on a turn of its own when the peer has acknowledged everything that was given to
    /// `send`, after some of it had been waiting for that.
    std::function<void()> onAcknowledged;

    /// Begins to connect. Call it once.
    virtual void start() = 0;

    /// The state last reported.
    virtual State state() const = 0;

    /// The connection is ready, perhaps stalled, and the peer has acknowledged every byte given to
    /// `send`: none waits to be written or to be acknowledged.
    virtual bool isAcknowledged() const = 0;

    /// The peer's address and port, once the connection has been ready.
    virtual std::optional<NetworkEndpoint> remoteEndpoint() const = 0;

    /// Waits for 1 to `maximumLength` bytes, the end of the stream or an error. Call it once the
    /// connection is ready, and not again before `done` was called. What isn't asked for stays
    /// unread, so that a fast peer is held back. Bytes that arrived before the peer closed are
    /// delivered before the end is; that orderly end does not change the state.
    virtual void receive(std::size_t maximumLength, Completion<Received> done) = 0;

    /// Queues bytes behind those sent before. Trouble shows only in the state and in `receive`; a
    /// peer that leaves many megabytes unread makes the connection fail.
    virtual void send(Bytes bytes) = 0;

    /// Closes the connection and reports `cancelled`, unless the state is final already. A pending
    /// `receive` is dropped. Bytes given to `send` get a few seconds to leave, even when the object
    /// is destroyed meanwhile.
    virtual void cancel() = 0;

    /// Closes the connection at once and reports `cancelled`, unless the state is final already.
    /// Bytes that the peer hasn't acknowledged are dropped, and none of them reaches it later.
    virtual void abort() = 0;
};

constexpr std::string_view description(TCPConnection::State state) {
    constexpr std::string_view names[] = {"setup", "preparing", "waiting",
                                          "ready", "failed",    "cancelled"};
    return names[static_cast<std::size_t>(state)];
}

} // namespace velmor
