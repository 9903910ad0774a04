#pragma once

#include "VelmorPlatform/Scheduler.h"

#include <functional>
#include <optional>

namespace velmor {

/// Tells when a connected TCP socket stops getting what it sent acknowledged, and when it gets
/// acknowledgements again. Keepalive can't: Linux sends no probe while sent data waits for its
/// acknowledgement, and goes on retransmitting that data, further and further apart, for many
/// minutes. The watch asks the kernel about the socket once a second while anything is
/// outstanding, and not at all while nothing is.
class TCPStallWatch {
public:
    /// A stall is at least this long without an acknowledgement while the kernel retransmits...
    static constexpr Duration stallAfter = 3s;
    /// ...with at least this many retransmissions in a row gone unanswered. A path that loses
    /// nearly every other round trip, as a poor Wi-Fi does, meets runs of a few failures often,
    /// and of this many seldom; a path that carries nothing meets it within seconds, the kernel
    /// retransmitting at least once a second.
    static constexpr int stallRetransmissions = 8;
    /// Nothing acknowledged for this long, while the kernel backs off, is a stall however few
    /// retransmissions were made, where the kernel spaces them further apart.
    static constexpr Duration stallAfterAtLatest = 10s;
    static constexpr Duration lookInterval = 1s;

    /// What one look at a socket found.
    struct Look {
        /// Bytes wait in the kernel to be sent or acknowledged.
        bool isOutstanding = false;
        /// Since the peer last sent an acknowledgement, whether or not it acknowledged anything
        /// new. A peer that goes on sending while what it is sent is lost keeps this short, so
        /// that such a stall shows only in the longer gaps between the peer's own retransmissions.
        Duration sinceAcknowledgement{};
        /// The kernel retransmitted, or probed, and heard nothing back.
        bool isBackingOff = false;
        /// Retransmissions on a timeout since the peer last acknowledged anything new.
        int retransmissions = 0;
    };

    /// Judges the looks at one connection, one after another, apart from the kernel. A connection
    /// stalls once nothing has been acknowledged for `stallAfter` while something was outstanding
    /// all that time, the kernel backs off and has retransmitted `stallRetransmissions` times, or
    /// for `stallAfterAtLatest` however few; it moves again at the first acknowledgement that
    /// comes afterwards, even one that acknowledges nothing new, or once nothing is outstanding.
    class Judge {
    public:
        /// Something was written at `now`; outstanding, it has waited since the first such write.
        void wrote(Instant now);
        /// Takes a look made at `now`, and gives whether the connection is stalled.
        bool judge(const Look& look, Instant now);
        bool isStalled() const { return stalledAt_.has_value(); }
        /// Something is outstanding, which may yet stall, or whose stall may end.
        bool wantsAnotherLook() const { return outstandingSince_.has_value(); }
        void reset() { *this = {}; }

    private:
        std::optional<Instant> outstandingSince_;
        std::optional<Instant> stalledAt_;
    };

    /// `onChange` hears true when a stall begins and false when it ends, on a turn of its own;
    /// `onAcknowledged` hears when a look finds nothing outstanding any more.
    TCPStallWatch(Scheduler& scheduler, std::function<void(bool stalled)> onChange,
                  std::function<void()> onAcknowledged)
        : scheduler_(scheduler), onChange_(std::move(onChange)),
          onAcknowledged_(std::move(onAcknowledged)) {}

    /// Looks at the connected `socket` from a moment on, for as long as anything is outstanding.
    /// Call it after each write; it does nothing while a look is due already.
    void watch(int socket);
    /// Stops looking and forgets a stall, without telling of its end.
    void stop();
    bool isStalled() const { return judge_.isStalled(); }

private:
    void look();

    Scheduler& scheduler_;
    std::function<void(bool)> onChange_;
    std::function<void()> onAcknowledged_;
    int socket_ = -1;
    Judge judge_;
    Task nextLook_;
};

} // namespace velmor
