#pragma once

#include "VelmorPlatform/Scheduler.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

/// Tells when a connected TCP socket stops getting what it sent acknowledged, and when the peer
/// acknowledges something new again. Keepalive can't: Linux sends no probe while sent data waits
/// for its acknowledgement, and goes on retransmitting that data, further and further apart, for
/// many minutes. The watch asks the kernel about the socket once a second while anything is
/// outstanding, and not at all while nothing is; while the kernel retransmits, it asks just after
/// the answer to the next retransmission would come instead, where that is due within a second,
/// and as the quiet reaches one of the lengths that tell a stall. So a stall is told, and its end
/// seen, as soon as a look can show it.
///
/// How often the kernel retransmits depends on it, and the watch takes what the kernel reports.
/// Kernels from 6.15 on can be asked to wait at most a second between retransmissions; older ones
/// double the wait after each, from about 0.2 s on a LAN, except that where the congestion control
/// keeps a slow-start threshold (CUBIC, Reno; not BBR), the kernel takes a stream as sparse as a
/// session's for thin and waits one timeout after each of its first six retransmissions.
class TCPStallWatch {
public:
    /// A stall is at least this long without the peer acknowledging anything new while the
    /// kernel retransmits...
    static constexpr Duration stallAfter = 3s;
    /// ...with at least this many retransmissions in a row gone unanswered. A path that loses
    /// nearly every other round trip, as a poor Wi-Fi does, meets runs of a few failures often,
    /// and of this many seldom; a path that carries nothing meets it about 7 s in where the kernel
    /// waits at most a second, and 2 s in where it takes the stream for thin.
    static constexpr int stallRetransmissions = 8;
    /// Nothing new acknowledged for this long, while the kernel backs off, is a stall however few
    /// retransmissions were made: where the kernel doubles its wait and never takes the stream
    /// for thin, its fifth comes about 7 s in, and its sixth 6.7 s later. A path that carries
    /// packets again by then carries what was held at that sixth, about 3.5 s after this at most.
    static constexpr Duration stallAfterAtLatest = 10s;
    static constexpr Duration lookInterval = 1s;
    /// How long after the kernel's retransmission is due, beyond a round trip, a look waits for
    /// its answer. The kernel's timer wheel rounds a timeout up to its granularity, so that a wait
    /// of a second ends 24 ms late at 250 or 1000 Hz, and 40 ms late at 100 Hz; a look made sooner
    /// finds the retransmission due and not yet made, and waits a whole interval for the next.
    static constexpr Duration answerAllowance = 100ms;

    /// What one look at a socket found.
    struct Look {
        /// Bytes wait in the kernel to be sent or acknowledged.
        bool isOutstanding = false;
        /// Since the peer last sent an acknowledgement, whether or not it acknowledged anything
        /// new: every segment that the peer sends carries one, so a peer that goes on sending
        /// while what it is sent is lost keeps this short. It bounds when the progress that a look
        /// finds came.
        Duration sinceAcknowledgement{};
        /// Bytes that the peer has acknowledged on the connection so far. It rises only when the
        /// peer acknowledges something new, the progress that tells a stall and its end.
        std::uint64_t acknowledged = 0;
        /// The kernel retransmitted, or probed, and heard nothing back.
        bool isBackingOff = false;
        /// Retransmissions on a timeout since the peer last acknowledged anything new.
        int retransmissions = 0;
        /// How long until the kernel retransmits again, by its current timeout and the time
        /// since it last sent data; zero where that is due.
        Duration untilRetransmission{};
        /// The kernel's smoothed round trip.
        Duration roundTrip{};
    };

    /// When to look again after `look`: just after the answer to the kernel's next
    /// retransmission would come, where the kernel retransmits and that is due within
    /// `lookInterval`, and otherwise after `lookInterval`.
    static Duration nextLookAfter(const Look& look);

    /// Judges the looks at one connection, one after another, apart from the kernel. A connection
    /// stalls once the peer has acknowledged nothing new for `stallAfter` while something was
    /// outstanding all that time, the kernel backs off and has retransmitted
    /// `stallRetransmissions` times, or for `stallAfterAtLatest` however few; it moves again at
    /// the first look that finds something new acknowledged, or once nothing is outstanding. A
    /// duplicate acknowledgement neither puts a stall off nor ends it: a peer whose own sending
    /// still arrives, while nothing that it is sent does, acknowledges the same bytes again with
    /// every segment. The looks tell only that progress came between two of them; it is taken to
    /// have come with the newest acknowledgement, the latest that it can have come.
    class Judge {
    public:
        /// Something was written at `now`; outstanding, it has waited since the first such write.
        void wrote(Instant now);
        /// Takes a look made at `now`, and gives whether the connection is stalled.
        bool judge(const Look& look, Instant now);
        bool isStalled() const { return stalledAt_.has_value(); }
        /// Something is outstanding, which may yet stall, or whose stall may end.
        bool wantsAnotherLook() const { return outstandingSince_.has_value(); }
        /// How long from `now` until the quiet reaches `stallAfter`, or then
        /// `stallAfterAtLatest`, where a look may find the stall; nothing once it has, or while
        /// nothing is outstanding.
        std::optional<Duration> untilQuietReachesABound(Instant now) const;
        void reset() { *this = {}; }

    private:
        /// When the quiet began, while something is outstanding.
        Instant quietSince() const;

        std::optional<Instant> outstandingSince_;
        /// The latest that the peer can have acknowledged something new, as far as the looks tell.
        std::optional<Instant> progressAt_;
        /// What the peer had acknowledged at the last look, kept while nothing is outstanding.
        std::optional<std::uint64_t> acknowledged_;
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
