#pragma once

#include "channel/frame_assembler.h"
#include "channel/handshake.h"
#include "channel/record.h"
#include "channel/record_queues.h"

namespace velmor::core::channel {

enum class ChannelState : std::uint8_t {
    Handshaking,
    /// A host has a reconnecting device's first message, and waits for `authorize_reconnect`.
    AwaitingAuthorization,
    /// There are keys, but not yet both confirmations.
    Confirming,
    Established,
    Closed,
};

namespace event {
struct PairingSas {
    crypto::Sas sas;
    bool operator==(const PairingSas&) const = default;
};
struct Established {
    bool operator==(const Established&) const = default;
};
struct Record {
    RecordChannel lane;
    Bytes payload;
    bool operator==(const Record&) const = default;
};
/// Always the last event. It replaces those that have not been taken.
struct Closed {
    bool operator==(const Closed&) const = default;
};
} // namespace event

using ChannelEvent =
    std::variant<event::PairingSas, event::Established, event::Record, event::Closed>;

struct OutboundRecord {
    std::optional<std::uint64_t> token;
    Bytes frame;
};

/// One end of the encrypted channel over one transport. It does no I/O and takes no lock: the
/// caller feeds it bytes and drains its frames and events. See "channel/start.h" for making one.
///
/// A refused `send` changes nothing. Every other failure closes the channel for good.
class SessionChannel {
public:
    /// A device has a first frame and may have a name; a host has neither.
    explicit SessionChannel(std::unique_ptr<Handshake> handshake,
                            std::optional<Bytes> first_frame = {},
                            std::string_view device_name = {});

    ChannelState state() const { return state_; }
    std::optional<crypto::IdentityPublicKey> peer_identity() const {
        return handshake_->peer_identity();
    }
    /// On a host, the name that the device last sent. It is only for showing.
    const std::optional<std::string>& peer_device_name() const { return peer_device_name_; }

    /// Takes the transport's bytes, however they are split.
    Result<> receive_bytes(ByteSpan input);

    /// The next whole frame for the transport. A record is sealed only now.
    Result<std::optional<OutboundRecord>> next_outbound_tracked();
    Result<std::optional<Bytes>> next_outbound();

    std::optional<ChannelEvent> next_event();

    Result<> send(RecordChannel lane, Bytes payload);
    /// `token` comes back with the record's frame. Keyframe and Patch, which may drop a record,
    /// fail with `MalformedFrame`.
    Result<> send_tracked(RecordChannel lane, Bytes payload, std::uint64_t token);
    Result<> send_reconnect(wire::Reconnect reconnect);

    /// Takes the person's verdict on the words. No fails with `PairingRejected`.
    Result<> confirm_pairing(bool confirmed);
    Result<> authorize_reconnect(const ReconnectDecision& decision);

    /// Drops whatever waits to be sent and leaves one close frame to drain. Before establishment
    /// there is no such frame, and the call fails with `NotEstablished`.
    Result<> close();
    void notify_transport_closed();
    void fail_closed();

private:
    Result<> check_open() const;
    Result<> close_on_failure(Result<> outcome);

    Result<> receive_frames(ByteSpan input);
    Result<> handle(const frame::HandshakeFrame& frame);
    Result<> handle(const frame::RecordFrame& frame);
    bool consume_device_info(ByteSpan payload);
    Result<> apply_handshake_progress(Result<HandshakeProgress> progress);
    void install_keys(crypto::SessionKeys keys);

    Result<> send_record(QueuedRecord record);
    Result<> check_record(RecordChannel lane, ByteSpan payload, bool receiving) const;

    std::unique_ptr<Handshake> handshake_;
    ChannelState state_ = ChannelState::Handshaking;
    std::optional<RecordCipher> cipher_;
    FrameAssembler assembler_;
    /// Whole frames that go out as they are, ahead of every queued record.
    std::deque<Bytes> raw_outbound_;
    RecordQueues records_;
    std::deque<ChannelEvent> events_;
    std::optional<std::string> device_name_;
    std::optional<std::string> peer_device_name_;
};

} // namespace velmor::core::channel
