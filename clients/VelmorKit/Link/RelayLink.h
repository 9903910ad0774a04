#pragma once

#include "VelmorKit/Link/LinkTransports.h"
#include "VelmorKit/Link/Session/SessionClient.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <deque>

namespace velmor {

class HostLink;

/// The relay attempt of a host link: when it is set up and retried, its channel, its receive loop
/// and bounded writer, its life as a standby beside a LAN winner, and the handoff to it. It holds
/// at most one attempt, and one connect at a time. Main thread only.
///
/// While the path of the relay that carries the session is silent, the session is kept, and a
/// fresh relay is connected beside it as a replacement. The host fences a handed-off transport on
/// that transport itself, which a silent path can't carry, so the replacement can't take the
/// session over; it shows instead whether the way to the host carries now. Once it does, the old
/// path has as long again as it had been silent to be heard, counted from when it may have died
/// (`replacementPatience` before it was told): an association retries at intervals that double
/// from about a second, so one whose path carries again tries within about that long. Heard, the
/// session resumes and the replacement goes; still silent (as when the TURN server restarted and
/// forgot the allocation), the session is given up and a new one opens on the replacement at once.
class RelayLink {
public:
    static constexpr std::size_t maxQueueFrames = 64;
    static constexpr std::size_t maxQueueBytes = 1'048'576;
    /// What sealing adds to a frame on the control lane, which is never compressed: its length,
    /// record header and tag come to 32 bytes.
    static constexpr std::size_t sealingOverhead = 64;
    /// How long an installed attempt's channel has to finish its handshake. A far end that never
    /// does, being another peer than the host or a stalled one, would hold the relay for ever.
    static constexpr Duration handshakeTimeout = 10s;
    /// How long a relay's path may have been silent before the stall watch told it.
    static constexpr Duration replacementPatience = 3s;

    explicit RelayLink(HostLink& link) : link_(link) {}

    /// Once its socket is connected and its channel made.
    const std::shared_ptr<RelayAttempt>& attempt() const { return attempt_; }
    /// A connect is under way, or an attempt is installed.
    bool setupStarted() const { return setupStarted_; }

    /// Arms the setup delay, which gives the LAN dials a head start, then connects.
    void scheduleSetup();
    /// Connects an attempt, unless one exists or is under way.
    void start();
    /// Arms a retry, when the link wants one now.
    void scheduleRetry();
    /// Opens a session over the relay when it authenticated and no session exists; otherwise
    /// only hands over to it when that is wanted.
    void beginHandoff();
    /// Whether the LAN winner should hand the session over to the relay.
    bool wantsHandoff() const;
    /// After a LAN win: keeps an idle standby, or rebuilds one that carried the session.
    void keepStandby();
    /// Tears the relay down without touching the logical session. Its connection delivers nothing
    /// more, unless the session goes on over another transport (`deliversWhatItTook`): what the
    /// relay took for the host before then still reaches it.
    void retire(bool deliversWhatItTook = false);
    /// Drops the attempt, and judges whether the logical session goes with it.
    void discard(const std::shared_ptr<RelayAttempt>& attempt);
    /// The outbound queue refused a frame, or filled up: the relay takes nothing more that may be
    /// refused until the writer has brought the queue down to half of its bounds, and the link is
    /// not writable meanwhile. What must go is never refused for want of room (`FrameDelivery`).
    bool isBackedUp() const { return isBackedUp_; }
    /// The relay that carried the session was let go, to the LAN, while its queue or its data
    /// channel still held frames, and writes them and waits until the channel has passed them on
    /// before it goes. Nothing may be written on another transport meanwhile, or it could reach
    /// the host first. A relay that makes no room for 5 s, whose channel passes on nothing for as
    /// long over a path that carries, or whose path stays silent for as long, is dropped, and the
    /// session goes with it, so that what it held is told lost. No replacement is connected for it.
    bool isDraining() const { return draining_; }
    /// A replacement relay has opened beside the silent one that carries the session.
    bool hasReplacement() const { return replacement_ != nullptr; }

private:
    /// Connects a relay under a fresh key; `finishConnect` hears how it went.
    void connect();
    void finishConnect(const std::string& key, WANResult<std::shared_ptr<WANDirectSocket>> result);
    /// Reports a connect as failed, on a later turn.
    void failLater(const std::string& key);
    /// Makes the channel of a connected socket, and installs the attempt.
    void adopt(const std::string& key, const std::shared_ptr<WANDirectSocket>& socket);
    void install(std::shared_ptr<RelayAttempt> attempt);
    /// Follows the silence of the relay that carries the session: connects a replacement while
    /// it lasts, and drops the replacement when it ends. A relay that drains has a bound instead.
    void followSilence(const std::shared_ptr<RelayAttempt>& attempt);
    void connectReplacement();
    void replacementOpened(const std::string& key, const std::shared_ptr<WANDirectSocket>& socket);
    /// Gives the silent session up, and opens a new one on the replacement.
    void takeReplacement();
    void dropReplacement();
    void armHandshakeTimeout(const std::shared_ptr<RelayAttempt>& attempt);
    void writabilityChanged(const std::shared_ptr<RelayAttempt>& attempt);
    void connectFailed(const std::string& key, std::string_view what);
    void armReceive(std::shared_ptr<RelayAttempt> attempt);
    void read(std::shared_ptr<RelayAttempt> attempt, Lifetime::Watch loop);
    void handleMessage(const std::shared_ptr<RelayAttempt>& attempt, const Bytes& message);
    void openSession(const std::shared_ptr<RelayAttempt>& attempt);
    SessionClient::SendFrame sender(const std::shared_ptr<RelayAttempt>& attempt);
    /// Whether the relay takes a frame: it seals one that may be refused only while nothing is
    /// held and the queue has room, and holds one that must go until the queue has room for it.
    bool take(const std::shared_ptr<RelayAttempt>& attempt, ByteSpan bytes, FrameDelivery delivery);
    /// Seals what is held, oldest first, as far as the queue has room.
    void sealHeld(const std::shared_ptr<RelayAttempt>& attempt);
    /// Seals a frame and queues the records; false when that dropped the relay.
    bool seal(const std::shared_ptr<RelayAttempt>& attempt, ByteSpan bytes);
    void drainOutbound(const std::shared_ptr<RelayAttempt>& attempt);
    void write(std::shared_ptr<RelayAttempt> attempt, Lifetime::Watch writer);
    /// Whether the queue has room for a frame of `size` bytes before sealing.
    bool hasRoomFor(std::size_t size) const;
    void setBackedUp(bool backedUp);
    /// Lets the relay that carried the session write what it holds, then retires it.
    void drain();
    /// Waits until the data channel has passed on all that it took, then retires the relay.
    void awaitFlush(const std::shared_ptr<RelayAttempt>& attempt);
    void finishDrain();
    void stopTasks();

    HostLink& link_;
    std::shared_ptr<RelayAttempt> attempt_;
    bool setupStarted_ = false;
    /// The setup delay.
    Task setupTask_;
    /// The connect under way, and the key of its attempt.
    std::shared_ptr<void> connect_;
    std::string connectKey_;
    Task retryTask_;
    /// The handshake timeout of the installed attempt.
    Task handshakeTask_;
    /// Renewed to end the receive loop.
    Lifetime readTask_;
    /// Renewed to end the writer.
    Lifetime writeTask_;
    bool writing_ = false;
    std::deque<Bytes> outbound_;
    std::size_t outboundBytes_ = 0;
    /// A frame that must go and found no room, not yet sealed.
    struct Held {
        Bytes bytes;
        FrameDelivery delivery;
    };
    /// Frames that must go, waiting for room: before anything else, and in the order they came.
    /// They are the few that the session writes once per transport or attachment, and one
    /// presence.
    std::deque<Held> held_;
    bool isBackedUp_ = false;
    /// Tells the link of a change of `isBackedUp_` on a turn of its own.
    Task writabilityTask_;
    bool draining_ = false;
    /// While the relay let go waits for its data channel: the next look, and when it gives up
    /// unless the channel has passed on more than the `flushBuffered_` bytes it last held.
    Task flushTask_;
    std::optional<Instant> flushDeadline_;
    std::uint64_t flushBuffered_ = 0;
    /// When the path of the relay that carries the session was told silent, while it is.
    std::optional<Instant> silentSince_;
    /// The replacement that opened while that path stayed silent, and its key.
    std::shared_ptr<WANDirectSocket> replacement_;
    std::string replacementKey_;
    /// Gives the silent relay up once its patience is spent, or ends the drain of one whose path
    /// fell silent; or connects the next replacement.
    Task replacementTask_;
};

} // namespace velmor
