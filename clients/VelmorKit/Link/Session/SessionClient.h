#pragma once

#include "VelmorKit/Link/Session/ForegroundPresence.h"
#include "VelmorKit/Link/Session/TerminalAttachmentRouter.h"

#include <QProperty>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmor {

struct SessionClientStateCases {
    /// A SessionReady was accepted; `host` is what the ready transport's HelloAck carried.
    struct Connected {
        std::optional<Host> host;
        bool operator==(const Connected&) const = default;
    };
    /// The host is incompatible; the reason is always `incompatible`.
    struct Unreachable {
        ErrorCode reason = ErrorCode::incompatible;
        bool operator==(const Unreachable&) const = default;
    };
    /// No transport registered yet.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct AwaitingHelloAck {
        bool operator==(const AwaitingHelloAck&) const = default;
    };
    /// The HelloAck was accepted, or the host offered a maintenance-only session.
    struct AwaitingSessionReady {
        bool operator==(const AwaitingSessionReady&) const = default;
    };
    /// Ended by `disconnect()` or by an untrusted failure; nothing opens again.
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
};

struct SessionClientState
    : Union<SessionClientStateCases, SessionClientStateCases::Connected,
            SessionClientStateCases::Unreachable, SessionClientStateCases::Idle,
            SessionClientStateCases::AwaitingHelloAck,
            SessionClientStateCases::AwaitingSessionReady, SessionClientStateCases::Closed> {
    using Union::Union;
};

/// How a transport treats a frame that it has no room for now.
enum class FrameDelivery : std::uint8_t {
    /// Refused: the writer hears that it was not written, and may try again.
    refusable,
    /// Never refused for want of room: a transport that has none holds the frame and writes it
    /// before anything else as soon as it has. These are the frames that go whatever the
    /// writability, and whose refusal would end the session or leave the host believing what is
    /// no longer true: the handshake, the presence, the foreground-resume completion and a
    /// terminal's end. Each comes at most once per transport or attachment, except the presence.
    always,
    /// As `always`, for the presence: only its latest value counts, so a newer one takes the
    /// place of one still held, and however often it changes, no more than one waits.
    latestOnly,
};

/// The phone's side of one logical session with a host, over transports that come and go, each
/// named by a nonzero id. It greets the host on every transport, numbers and encodes the phone's
/// frames, and admits the host's frames through the core's continuity and terminal guards. It moves
/// no bytes itself: each transport comes with a function that writes one encoded frame, and one
/// that tears the transport down.
///
/// The client keeps the transports, the handshake on each, the session's state and the numbering of
/// frames. It hands the phone's presence on the host to a `ForegroundPresence` and the terminal
/// attachments to a `TerminalAttachmentRouter`, and forwards their calls.
///
/// A protocol or terminal-contract violation closes the session and all its transports at once
/// ("untrusted close"). A closed client never opens again. Callbacks may re-enter the client or
/// drop their owner's reference: hold it in a `std::shared_ptr`. Main thread only.
class SessionClient : public std::enable_shared_from_this<SessionClient> {
public:
    using State = SessionClientState;
    /// Writes one encoded frame; true when the transport took the bytes, to write them now or,
    /// unless the frame is `refusable`, once it has room. False when the frame was not taken: the
    /// transport is gone or, for a `refusable` frame, has no room now.
    using SendFrame = std::function<bool(ByteSpan, FrameDelivery)>;
    using Close = std::function<void()>;

    using TerminalFrameResult = velmor::TerminalFrameResult;

    /// The protocol version that the phone speaks, and the only one it accepts.
    static constexpr std::uint32_t protocolVersion = 10;

    /// `deviceId` is this phone's id at the host as 32 lower-case hexadecimal digits. `sendFrame`
    /// and `closeAuthenticatedConnection` serve `connect()`, and the latter also an untrusted close
    /// while no transport is registered.
    SessionClient(std::string deviceId, std::string clientVersion,
                  std::unique_ptr<ClientTerminalAttachmentProtocol> terminalAttachments,
                  SendFrame sendFrame, Close closeAuthenticatedConnection);
    SessionClient(const SessionClient&) = delete;
    SessionClient& operator=(const SessionClient&) = delete;

    const State& state() const { return state_.value(); }
    const QProperty<State>& stateProperty() const { return state_; }

    /// With the id whose SessionReady was accepted.
    std::function<void(std::uint64_t transportId)> onTransportReady;
    /// False on every registration and on either kind of close; true on each accepted
    /// SessionReady.
    std::function<void(bool)> onWritableChanged;
    /// With every compatibility verdict.
    std::function<void(const ProtocolCompatibility&)> onCompatibility;
    /// The host label of the trace marks.
    std::string traceHost;

    bool locallyForeground() const { return presence_.locallyForeground(); }
    std::optional<std::uint64_t> presenceTransportId() const { return presence_.transportId(); }
    /// The number that the next frame will carry.
    std::uint64_t nextSeq() const { return nextSeq_; }
    ClientSessionContinuityProtocol& continuity() { return *continuity_; }

    // Transports and the session.

    /// Registers transport 1 with the client's own functions, when the client is idle.
    void connect();

    /// Registers a transport and greets the host on it. Does nothing after a close or for an id
    /// registered before.
    void connect(std::uint64_t transportId, SendFrame sendFrame,
                 Close closeAuthenticatedConnection);

    /// Offers one decrypted record of a transport. Its frame, decoded once, when the owner may hand
    /// it to the application; nothing when the client consumed or refused it.
    std::optional<WireFrame> receive(ByteSpan bytes, std::uint64_t transportId);

    /// Writes an application body; its sequence number, or nothing when it was not written.
    std::optional<std::uint64_t> send(FrameBody body);

    /// Reports that a transport has gone. True when the session is lost with it; the client has
    /// then disconnected itself.
    bool transportLost(std::uint64_t transportId);

    /// The owner's orderly end. The owner closes its transports itself.
    void disconnect();

    // What the host of the command transport offers; false without one.

    bool harnessSwitchSupported() const;
    bool activityPushToStartSupported() const;
    bool decisionRelaySupported() const;
    bool unpairDeviceSupported() const;
    std::optional<std::uint64_t> commandTransportId() const;
    /// An old host offers its update on a maintenance-only transport.
    bool canSendMaintenanceUpdate() const;

    // Presence and foreground.

    void setForeground(bool foreground);
    void revokeClientPresence() { presence_.withdraw(); }
    /// Publishes the presence again on the command transport, where it is out: the transport that
    /// carried the session before may have delivered an older one after it.
    void reaffirmPresence();
    /// Sends the completion once the application has made its first attachment decisions.
    std::optional<std::uint64_t> completeForegroundResume();

    // Terminal attachments, checked by the terminal guard. A request needs a command transport, a
    // new attachment also a connected session, and a history read a host that offers it.

    TerminalAttachResult beginTerminal(std::string_view paneId, std::uint64_t epoch,
                                       std::uint32_t rows, std::uint32_t cols);
    TerminalAttachResult resumeTerminal(std::string_view paneId, std::uint64_t epoch,
                                        std::uint32_t rows, std::uint32_t cols,
                                        const CatalogSnapshot& catalog);
    std::optional<TerminalFrameResult> acceptTerminalFrame(const WireFrame& frame);
    bool sendTerminalInput(const TerminalAttachmentRoute& route, ByteSpan bytes);
    bool sendTerminalResize(const TerminalAttachmentRoute& route, std::uint32_t rows,
                            std::uint32_t cols);
    std::optional<std::uint64_t> sendTerminalScroll(const TerminalAttachmentRoute& route,
                                                    std::int32_t lines);
    std::optional<std::uint64_t> sendTerminalHistory(const TerminalAttachmentRoute& route);
    void cancelTerminalHistory(const TerminalAttachmentRoute& route, std::uint64_t sequence);
    /// The Unsubscribe's sequence number. One that the session can't write now, as while it moves
    /// to another transport, gives nothing and is written before anything else once it can.
    std::optional<std::uint64_t> endTerminal(const TerminalAttachmentRoute& route);
    void failTerminal(const TerminalAttachmentRoute& route);

private:
    struct Transport {
        SendFrame send;
        Close close;
        SessionOpen open;
        std::optional<Host> host;
        bool awaitingHelloAck = true;
        bool terminalHistorySupported = false;
        bool harnessSwitchSupported = false;
        bool activityPushToStartSupported = false;
        bool decisionRelaySupported = false;
        bool unpairDeviceSupported = false;
        bool foregroundResumeBarrierSupported = false;
        bool maintenanceOnly = false;
    };

    const Transport* commandTransport() const;
    bool isConnected() const { return holds<State::Connected>(state()); }

    void acceptHelloAck(std::uint64_t transportId, const HelloAck& ack);
    void acceptIncompatibility(std::uint64_t transportId, const ErrorFrame& error);
    void acceptBarrier(std::uint64_t transportId, const TransportBarrier& barrier);
    void acceptReady(std::uint64_t transportId, const SessionReady& ready);

    /// Writes a body on one transport, or on the command transport when none is named. Numbers it
    /// first: a failed write leaves a gap in the numbering.
    std::optional<std::uint64_t> writeBody(FrameBody body,
                                           std::optional<std::uint64_t> transportId = std::nullopt);

    /// The command transport, while connected, when its host relays decisions.
    std::optional<std::uint64_t> decisionRelayTransport() const;

    void closeForUntrustedTerminalFailure();
    void setUnreachable();

    QProperty<State> state_{State::Idle{}};
    const std::string deviceId_;
    const std::string clientVersion_;
    SendFrame sendFrame_;
    Close closeAuthenticatedConnection_;
    std::unique_ptr<ClientSessionContinuityProtocol> continuity_;
    std::map<std::uint64_t, Transport> transports_;
    std::uint64_t nextSeq_ = 1;
    bool didCloseAuthenticatedConnection_ = false;
    // Both call back into this client, which outlives them.
    ForegroundPresence presence_;
    TerminalAttachmentRouter terminals_;
};

} // namespace velmor
