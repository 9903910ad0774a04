#pragma once

#include "VelmorKit/Link/Relay/WANConnectSequence.h"
#include "VelmorKit/Link/Relay/WANInbound.h"
#include "VelmorKit/Link/Relay/WANTrickleExchange.h"

namespace velmor {

/// The relay transport: one WebRTC peer connection with one ordered data channel, used as a byte
/// pipe. It is always held by a shared pointer, and is never used again after `cancel()`.
/// Main thread only.
class WANDirectSocket : public std::enable_shared_from_this<WANDirectSocket> {
public:
    /// Connects to the host through the signaling service. Destroying the result cancels that.
    [[nodiscard]] static std::unique_ptr<WANConnectSequence> connect(Scheduler& scheduler,
                                                                     Network& network,
                                                                     WANConnectRequest request,
                                                                     WANConnectSequence::Done done);

    /// `disconnectionGrace` is how long ICE may stay disconnected before the socket ends.
    WANDirectSocket(Scheduler& scheduler, Network& network, const PeerConfiguration& configuration,
                    Duration disconnectionGrace);

    /// Called whenever `canSend()` may have changed, also from inside `cancel()`.
    std::function<void()> writableObserver;

    // Negotiation, one step at a time. Cancelling fails the step under way with `disconnected`.

    /// Makes an offer, sets it as the local description and gives its SDP.
    void makeOffer(Completion<WANResult<std::string>> done);
    /// Fails with `transport` for an answer that does not match the offer (see WANRemoteChecks).
    void acceptAnswer(std::string sdp, Completion<WANResult<>> done);
    /// Takes a candidate that is not the end marker. One of another form fails with `transport`.
    void acceptCandidate(const WANTrickleCandidate& candidate, Completion<WANResult<>> done);

    WANTrickleExchange& trickle() { return trickle_; }

    /// Fails with `openingFailed` when the socket ends first, after 30 seconds, or, where a TURN
    /// server that the peer connection can use was offered, once 6 seconds have passed since the
    /// socket was made without ICE connecting or a relayed candidate.
    void waitForOpen(Completion<WANResult<>> done);

    /// Writes the bytes in messages of at most 16 KiB, waiting up to 5 seconds before each while
    /// more than 1 MiB is buffered. While ICE is disconnected within its grace, what is left waits
    /// for ICE to connect again, with the buffer's wait begun afresh then. It fails with
    /// `disconnected`, but leaves the socket as it is. Don't call it again before `done` was
    /// called.
    void send(Bytes bytes, Completion<WANResult<>> done);

    /// The received messages. A text message, one above 16 KiB or the 65th unread one ends the
    /// stream with `transport` and cancels the socket.
    WANInbound& inbound() { return inbound_; }

    bool isOpen() const;
    bool canSend() const { return !cancelled_ && iceConnected_ && isOpen(); }
    bool isRecovering() const { return recovery_.isPending(); }
    bool cancelled() const { return cancelled_; }
    /// The bytes that the data channel took and has yet to pass on. Closing the socket loses them.
    std::uint64_t bufferedAmount() const;

    /// Ends `inbound()` with `reason`, unless it has ended, and closes everything. Nothing that
    /// the data channel took and the far end has yet to acknowledge reaches it afterwards.
    void cancel(WANDirectError reason = WANDirectError::disconnected);
    /// Cancels the socket, but lets the connection deliver what the data channel took, for a
    /// socket whose session goes on over another transport.
    void cancelDelivering();

private:
    struct Write {
        Bytes bytes;
        std::size_t offset = 0;
        /// Set while the next chunk waits for room in the channel's buffer.
        std::optional<Instant> deadline;
        Completion<WANResult<>> done;
    };

    /// Begins a negotiation step. False when it has been failed instead.
    bool beginStep(Completion<WANResult<>> done);
    Completion<PeerConnection::Result<>> stepCompletion();
    void finishStep(WANResult<> result);
    void failStepSoon(WANDirectError error);

    void end(WANDirectError reason, bool delivers);
    void pollOpen(Instant deadline, Completion<WANResult<>> done);
    void writeChunks(Write write);
    void handleMessage(DataChannel::Message message);
    void handleChannelState(DataChannel::State state);
    void handleICEState(PeerConnection::ICEState state);

    Scheduler& scheduler_;
    const Duration disconnectionGrace_;
    const Instant createdAt_;
    /// A TURN server that the peer connection can use was offered.
    const bool waitsForRelayedCandidate_;
    std::unique_ptr<PeerConnection> peerConnection_;
    std::unique_ptr<DataChannel> dataChannel_;
    WANInbound inbound_;
    WANTrickleExchange trickle_;
    Completion<WANResult<>> step_;
    Task stepFailure_;
    Task openPoll_;
    Task write_;
    Task recovery_;
    /// The write that waits for ICE to connect again.
    std::optional<Write> held_;
    bool iceConnected_ = false;
    bool hasRelayedCandidate_ = false;
    bool cancelled_ = false;
};

} // namespace velmor
