#pragma once

#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorKit/Common/PairedHost.h"
#include "VelmorKit/Link/Relay/WANSignalingEndpoint.h"
#include "VelmorKit/Pairing/PairingTransport.h"
#include "VelmorPlatform/Scheduler.h"

#include <QProperty>

#include <exception>
#include <memory>

namespace velmor {

/// Why a started pairing failed.
enum class PairingEnding { expired, hostClosed, tokenRefused, unreachable, exchangeFailed };

/// The one refusal of a session built from an invite, besides the core's own.
struct PairingSessionError : std::exception {
    enum class Code {
        /// The invite's LAN hint is no "host:port".
        badRendezvous,
    };
    Code code = Code::badRendezvous;
    const char* what() const noexcept override { return "VelmorKit.PairingSessionError"; }
    bool operator==(const PairingSessionError& other) const { return code == other.code; }
};

struct PairingPhaseCases {
    struct AwaitingConfirmation {
        std::vector<std::string> sasWords;
        bool operator==(const AwaitingConfirmation&) const = default;
    };
    struct Failed {
        PairingEnding ending;
        bool operator==(const Failed&) const = default;
    };
    struct Connecting {
        bool operator==(const Connecting&) const = default;
    };
    struct Paired {
        bool operator==(const Paired&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
};

struct PairingPhase : Union<PairingPhaseCases, PairingPhaseCases::AwaitingConfirmation,
                            PairingPhaseCases::Failed, PairingPhaseCases::Connecting,
                            PairingPhaseCases::Paired, PairingPhaseCases::Cancelled> {
    using Union::Union;
};

/// The pairing channel's events and the user's decision: the words, the confirmation, and the
/// credential once the channel is established with a confirmed host. Main thread only.
class PairingFlow {
public:
    struct StateCases {
        using AwaitingConfirmation = PairingPhaseCases::AwaitingConfirmation;
        using Connecting = PairingPhaseCases::Connecting;
        using Paired = PairingPhaseCases::Paired;
        using Cancelled = PairingPhaseCases::Cancelled;
    };
    struct State : Union<StateCases, StateCases::AwaitingConfirmation, StateCases::Connecting,
                         StateCases::Paired, StateCases::Cancelled> {
        using Union::Union;
    };

    PairingFlow(DeviceChannelProtocol& channel, std::string hostFingerprint,
                std::string deviceFingerprint,
                std::function<void(DeviceCredential)> storeCredential);

    const State& state() const { return state_; }

    /// Takes the channel's events until none is left.
    void pumpEvents();
    /// Only while the words wait: queues the signed confirmation.
    void confirm();
    /// Refuses in the channel, which closes; nothing after pairing or a cancel.
    void cancel();

private:
    std::string hostFingerprint_;
    std::string deviceFingerprint_;
    State state_ = StateCases::Connecting{};
    DeviceChannelProtocol& channel_;
    std::function<void(DeviceCredential)> storeCredential_;
    bool confirmed_ = false;
};

/// The phone's side of pairing with a host. It starts a pairing channel from the invite, races a
/// TCP connection to the invite's LAN address against the rendezvous web socket, runs the
/// handshake over the first that opens, shows the four words, and hands the caller the paired host
/// when the channel is established. It ends once: paired, failed or cancelled. Main thread only;
/// `onPaired` may destroy the session.
class PairingSession {
public:
    using Phase = PairingPhase;
    using OnPaired = std::function<void(PairedHost)>;

    static constexpr Duration defaultRendezvousHeadStart = 1500ms;

    struct Routes {
        PairingRoute lan;
        std::optional<PairingRoute> rendezvous;
    };

    /// From the invite text. Throws the core's `CoreError<FfiError>` for an invite that doesn't
    /// parse, has expired or can't start a channel, and `PairingSessionError` for an unusable LAN
    /// hint. Without a signaling base URL there is no rendezvous route.
    static std::unique_ptr<PairingSession>
    fromInvite(Scheduler& scheduler, Network& network, std::string_view invite,
               const DeviceIdentity& identity, ByteSpan deviceId, std::uint64_t nowUnixSeconds,
               OnPaired onPaired,
               std::optional<std::string> signalingBaseURL = WANSignalingEndpoint::url());

    /// The routes of an invite. Throws `PairingSessionError` for an unusable LAN hint.
    static Routes routes(const ParsedPairingPayload& parsed,
                         const std::optional<std::string>& signalingBaseURL);

    /// Starts the LAN route at once and the rendezvous route after the head start. Without a
    /// deadline the invite's expiry ends the attempt.
    PairingSession(Scheduler& scheduler, std::unique_ptr<DeviceChannelProtocol> channel,
                   ParsedPairingPayload parsedPayload, std::string hostFingerprint,
                   std::string deviceFingerprint, Routes routes, Duration rendezvousHeadStart,
                   std::optional<Date> deadline, PairingTransportFactory transportFactory,
                   OnPaired onPaired);
    ~PairingSession();

    PairingSession(const PairingSession&) = delete;
    PairingSession& operator=(const PairingSession&) = delete;

    const Phase& phase() const { return phase_.value(); }
    const QProperty<Phase>& phaseProperty() const { return phase_; }
    const ParsedPairingPayload& parsedPayload() const { return parsedPayload_; }
    const std::string& hostFingerprint() const { return hostFingerprint_; }
    const std::string& deviceFingerprint() const { return deviceFingerprint_; }

    /// The user's word that the words match. Nothing once the session has failed.
    void confirm();
    /// The user's refusal, cancel or dismissal.
    void cancel();

private:
    enum class RouteKind { lan, rendezvous };

    void attachHandlers(PairingTransport& transport, RouteKind route);
    void handleOpen(PairingTransport& transport, RouteKind route);
    void handleReceive(PairingTransport& transport, const Bytes& data);
    void handleClose(PairingTransport& transport, RouteKind route, PairingTransportEnding ending);
    void drainOutbound();
    void syncPhase();
    void evaluateFailure();
    void expire();
    void fail(PairingEnding ending);
    void cancelRoutes();
    void storeCredential(const DeviceCredential& credential);
    bool isPhase(auto phaseCase) const;

    Scheduler& scheduler_;
    QProperty<Phase> phase_{PairingPhaseCases::Connecting{}};
    const ParsedPairingPayload parsedPayload_;
    const std::string hostFingerprint_;
    const std::string deviceFingerprint_;
    const std::unique_ptr<DeviceChannelProtocol> channel_;
    const OnPaired onPaired_;
    const Duration rendezvousHeadStart_;
    const Date deadline_;
    Task deadlineTask_;
    Task headStartTask_;
    std::unique_ptr<PairingFlow> flow_;
    std::shared_ptr<PairingTransport> lanTransport_;
    std::shared_ptr<PairingTransport> rendezvousTransport_;
    PairingTransport* winner_ = nullptr;
    bool lanFailed_ = false;
    bool rendezvousFailed_ = false;
    bool rendezvousTokenRefused_ = false;
    Lifetime lifetime_;
};

} // namespace velmor
