#pragma once

#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

/// Tells when the path of a WebRTC connection stops carrying packets, and when it carries them
/// again. libnice's own checks notice a dead path only tens of seconds late: over TURN its consent
/// checks come 25 s apart and each gives up only after some 25 s of retransmissions. The far end's
/// SCTP answers every message that the data channel sends with an acknowledgement of its own
/// within a fraction of a second, so a message that hears nothing back for seconds, while the
/// association retransmits into the silence, has met a dead path. The watch takes the SCTP packets
/// that the association sends and those that it receives out of DTLS, and the messages that the
/// channel hands over; it looks while something is unanswered, and while a stall lasts.
///
/// Only what shows that the far end hears this end, or sends anew, counts as heard (see
/// `FarEndPackets`): a path that carries nothing from this end still brings the far end's
/// retransmissions of what it sent before, and those must not put the stall off.
///
/// A path that stops carrying packets while the channel sends nothing is left to libnice: nothing
/// then waits to be told lost, and the next message sent is judged as any other. A watch whose
/// packets can't be reached judges nothing (see `Judge::watch`).
class ICEStallWatch {
public:
    /// A stall is at least this long without a packet from the far end since a message was
    /// handed over...
    static constexpr Duration stallAfter = 3s;
    /// ...with at least this many packets sent into the silence: a phone that types meets it
    /// within those 3 s, the association's retransmissions of a single message, one RTO after
    /// another from 1 s, never. A lossy path that drops a message or its answer now and then
    /// answers the next of them.
    static constexpr int stallPackets = 8;
    /// Nothing heard for this long since a message was handed over is a stall however few packets
    /// were sent: one message alone on a dead path is told within 5 s, a look after this. The
    /// association tries it three times by then (about 1 s apart, then 2 s), so a path that merely
    /// loses one packet in seven still answers one of them nearly always; and a stall wrongly told
    /// costs only the moments until the next answer, since the session is kept through it.
    static constexpr Duration stallAfterAtLatest = 4500ms;
    /// How often the watch looks while something is unanswered...
    static constexpr Duration lookInterval = 500ms;
    /// ...and while a stall lasts, so that the path's return is told soon after its first packet.
    static constexpr Duration stalledLookInterval = 100ms;

    /// Tells which of the far end's SCTP packets, as they come out of DTLS, show that it still
    /// hears this end or sends anew: an acknowledgement (SACK or HEARTBEAT ACK, which it sends
    /// only for what it received) or data with a TSN beyond any it sent before. Its retransmissions
    /// and its own heartbeats tell nothing of whether this end's packets arrive.
    class FarEndPackets {
    public:
        bool isAnswer(ByteSpan packet);

    private:
        std::optional<std::uint32_t> newestTSN_;
    };

    /// Judges what passed on one connection, apart from the threads and clocks that report it.
    class Judge {
    public:
        /// The packets of the connection are watched: until then nothing written is judged.
        void watch() { isWatching_ = true; }
        /// The data channel handed a message over at `now`.
        void wrote(Instant now);
        /// A packet left for the far end.
        void sent() { ++sentSinceHeard_; }
        /// A packet came from the far end that answers this end (see `FarEndPackets`).
        void heard(Instant now);
        /// Gives whether the path is stalled at `now`. A stall begins once a message has gone
        /// unanswered for `stallAfter` with `stallPackets` sent since, or for
        /// `stallAfterAtLatest`; it ends with the first answer heard after it began.
        bool judge(Instant now);
        bool isStalled() const { return stalledAt_.has_value(); }
        /// A message is unanswered, or a stall lasts.
        bool wantsAnotherLook() const { return unansweredSince_ || stalledAt_; }

    private:
        bool isWatching_ = false;
        /// The first message handed over since the last answer heard.
        std::optional<Instant> unansweredSince_;
        std::optional<Instant> heardAt_;
        int sentSinceHeard_ = 0;
        std::optional<Instant> stalledAt_;
    };

    /// The part of the watch that GStreamer's streaming threads report to. It may outlive the
    /// watch.
    class Evidence;

    /// `onChange` hears true when a stall begins and false when it ends.
    ICEStallWatch(Scheduler& scheduler, std::function<void(bool stalled)> onChange);
    ~ICEStallWatch();

    /// What the streaming threads report to.
    const std::shared_ptr<Evidence>& evidence() const { return evidence_; }

    /// Call it as the data channel hands a message over.
    void wrote();
    bool isStalled() const { return isStalled_; }
    /// Stops looking, without telling of a stall's end.
    void stop();

    /// Any thread. `watching` once the packets both ways are reported; `sent` for each SCTP
    /// packet that leaves for the far end, `received` for each that came from it.
    static void watching(Evidence& evidence);
    static void sent(Evidence& evidence);
    static void received(Evidence& evidence, ByteSpan packet);

private:
    void look();

    Scheduler& scheduler_;
    std::function<void(bool)> onChange_;
    std::shared_ptr<Evidence> evidence_;
    bool isStalled_ = false;
    bool isStopped_ = false;
    Task nextLook_;
};

} // namespace velmor
