#pragma once

#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Common/PairedHost.h"
#include "VelmorKit/Link/LANDialer.h"
#include "VelmorKit/Link/LinkTransports.h"
#include "VelmorKit/Link/Relay/WANSignalingEndpoint.h"
#include "VelmorKit/Link/RelayLink.h"
#include "VelmorKit/Link/SessionRouter.h"
#include "VelmorKit/Link/TransportWinner.h"
#include "VelmorPlatform/Lifetime.h"

#include <map>

namespace velmor {

/// Makes the device channel of one transport from this phone's identity, the host's identity
/// key and this phone's id at the host. It may throw the core's errors.
using HostLinkChannelMaker = std::function<std::unique_ptr<DeviceChannelProtocol>(
    const DeviceIdentity&, ByteSpan hostIdentityPublicKey, ByteSpan deviceId)>;

/// Connects one relay transport. Destroying the handle abandons the connect. One that throws has
/// failed that connect, as if it had completed with a failure.
using HostLinkWANConnector =
    std::function<std::shared_ptr<void>(WANConnectRequest, WANConnectSequence::Done)>;

struct HostLinkCallbacks {
    /// Each new `Peer` of the host.
    std::function<void(const Peer&)> onPeer;
    std::function<void(const CatalogSnapshot&)> onSnapshot;
    std::function<void(const Attention&)> onAttention;
    /// On each presence event, also when the presence stays the same.
    std::function<void(HostPresence)> onPresence;
};

struct HostLinkOptions {
    /// Between the loss of a winner and the next discovery.
    Duration resumePause = 250ms;
    /// How long a stalled LAN winner is given.
    Duration waitingGrace = 4s;
    /// Without a LAN attempt for this long, the host is unreachable over the LAN.
    Duration discoveryTimeout = 8s;
    /// How long a new session transport has to take over the session.
    Duration handshakeDeadline = 4s;
    /// The relay's signaling service; none means no relay.
    std::optional<std::string> signalingURL = WANSignalingEndpoint::url();
    /// By default, through the signaling service, admitting every kind of ICE candidate.
    HostLinkWANConnector connectWAN;
    /// By default a reconnect channel with an empty device name; used for LAN attempts.
    HostLinkChannelMaker makeLANChannel;
    /// The same for the relay.
    HostLinkChannelMaker makeRelayChannel;
};

/// The phone's link to one paired host. It finds the host on the local network and dials it over
/// TCP, keeps a WebRTC relay as fallback and standby, runs one reconnect channel per transport, and
/// carries one logical session over whichever transport wins, handing it between LAN and relay
/// without losing it. The view models never hold the link: they get `send` as a function, and the
/// rest through the callbacks.
///
/// Main thread only: each operation throws `std::logic_error` when called from another thread. It
/// is always held by a `std::shared_ptr` (see `make`). A callback may call any operation, `stop()`
/// included, and may drop the caller's reference.
///
/// The link itself keeps the path, the published state and the teardowns; four parts do the rest:
/// `LANDialer` the LAN discovery and dials, `RelayLink` the relay attempt, `TransportWinner` the
/// choice of the transport that carries the session, and `SessionRouter` the session client and
/// what it lets through. They reach each other through the link.
class HostLink : public std::enable_shared_from_this<HostLink> {
public:
    using NetworkPath = LinkNetworkPath;
    using Attempt = LANAttempt;
    using WANAttempt = RelayAttempt;

    using ChannelMaker = HostLinkChannelMaker;
    using WANConnector = HostLinkWANConnector;
    using Callbacks = HostLinkCallbacks;
    using Options = HostLinkOptions;

    static constexpr std::size_t maxAttempts = LANDialer::maxAttempts;
    static constexpr std::size_t maxRelayQueueFrames = RelayLink::maxQueueFrames;
    static constexpr std::size_t maxRelayQueueBytes = RelayLink::maxQueueBytes;

    static std::shared_ptr<HostLink> make(Scheduler& scheduler, Network& network, PairedHost host,
                                          DeviceIdentity identity, std::string clientVersion,
                                          Callbacks callbacks,
                                          std::shared_ptr<HostPictureCaching> pictureCache,
                                          Options options = {});

    static NetworkPath classify(const NetworkPathStatus& status);

    // Published state.

    const HostConnectionStatus& connectionStatus() const { return connectionStatus_.value(); }
    const QProperty<HostConnectionStatus>& connectionStatusProperty() const {
        return connectionStatus_;
    }
    /// The verdict of the latest session handshake; kept across `stop()`.
    const std::optional<ProtocolCompatibility>& compatibility() const {
        return session_.compatibility().value();
    }
    /// In the foreground, with a session whose command transport can write now.
    bool isTransportWritable() const { return isTransportWritable_.value(); }
    const QProperty<bool>& isTransportWritableProperty() const { return isTransportWritable_; }

    bool harnessSwitchSupported() const { return client() && client()->harnessSwitchSupported(); }
    bool activityPushToStartSupported() const {
        return client() && client()->activityPushToStartSupported();
    }
    bool decisionRelaySupported() const { return client() && client()->decisionRelaySupported(); }
    bool unpairDeviceSupported() const { return client() && client()->unpairDeviceSupported(); }
    /// The transport that may carry a decision now: the command transport, when it also carries
    /// this phone's presence.
    std::optional<std::uint64_t> decisionAuthorityTransportId() const;

    std::function<void(const HostConnectionStatus&)> onConnectionChange;
    std::function<void(const ProtocolCompatibility&)> onCompatibility;
    std::function<void(bool)> onTransportWritable;
    /// Every frame that the session accepts, before the link handles it itself.
    std::function<void(const WireFrame&)> onFrame;

    const std::optional<Peer>& lastPeer() const { return session_.lastPeer(); }
    NetworkPath networkPath() const { return networkPath_; }
    const std::shared_ptr<SessionClient>& client() const { return session_.client(); }
    const std::map<std::string, std::shared_ptr<Attempt>>& attempts() const {
        return lan_.attempts();
    }
    const std::shared_ptr<WANAttempt>& wanAttempt() const { return relay_.attempt(); }
    const std::optional<std::string>& winnerKey() const { return winner_.key(); }
    /// How many names the link remembers a LAN dial of.
    std::size_t rememberedDials() const { return lan_.rememberedDials(); }

    // Operations.

    /// Starts watching the path and discovering the host, unless the link runs.
    void start();
    /// Tears everything down and reports presence unknown. The link can start again.
    void stop();
    /// Whether the user has this host in view.
    void setSelected(bool selected);
    /// Publishes or withdraws this phone's presence.
    void setForeground(bool foreground);
    void revokeClientPresence();
    /// Writes one frame: its sequence number, or nothing when it was not written.
    std::optional<std::uint64_t> send(FrameBody body);

    // Terminal calls, gated by the foreground and a writable transport. A size is valid with 1 to
    // 512 rows and 1 to 1024 columns, at most 262,144 cells: the core's guard takes any other given
    // to `beginTerminal` or `resumeTerminal` for a broken contract and ends the whole session, and
    // one given to `sendTerminalResize` ends that attachment. A session holds at most four
    // attachments at once: a fifth is refused as `tooManyTerminals`, and the session and the
    // other four go on. One ended in the background is ended once the link can write again, before
    // it tells of that, or counted free when the host ends it first; one ended while the session
    // moves to another transport is ended there first. A full queue never refuses a terminal's
    // end. A lost session loses every attachment with it; nothing attaches again until the
    // application asks.

    TerminalAttachResult beginTerminal(std::string_view paneId, std::uint64_t epoch,
                                       std::uint32_t rows, std::uint32_t cols);
    TerminalAttachResult resumeTerminal(std::string_view paneId, std::uint64_t epoch,
                                        std::uint32_t rows, std::uint32_t cols,
                                        const CatalogSnapshot& catalog);
    std::optional<std::uint64_t> completeForegroundResume();
    std::optional<SessionClient::TerminalFrameResult> acceptTerminalFrame(const WireFrame& frame);
    bool sendTerminalInput(const TerminalAttachmentRoute& route, ByteSpan bytes);
    bool sendTerminalResize(const TerminalAttachmentRoute& route, std::uint32_t rows,
                            std::uint32_t cols);
    std::optional<std::uint64_t> sendTerminalScroll(const TerminalAttachmentRoute& route,
                                                    std::int32_t lines);
    std::optional<std::uint64_t> sendTerminalHistory(const TerminalAttachmentRoute& route);
    void cancelTerminalHistory(const TerminalAttachmentRoute& route, std::uint64_t sequence);
    std::optional<std::uint64_t> endTerminal(const TerminalAttachmentRoute& route);
    void failTerminal(const TerminalAttachmentRoute& route);

private:
    friend class LANDialer;
    friend class RelayLink;
    friend class SessionRouter;
    friend class TransportWinner;

    HostLink(Scheduler& scheduler, Network& network, PairedHost host, DeviceIdentity identity,
             std::string clientVersion, Callbacks callbacks,
             std::shared_ptr<HostPictureCaching> pictureCache, Options options);

    /// Wraps a handler so that it runs only while the link exists, and keeps it alive meanwhile.
    template <class Handler>
    auto guarded(Handler handler) {
        return
            [link = weak_from_this(), handler = std::move(handler)](auto&&... arguments) mutable {
                if (const auto alive = link.lock())
                    handler(std::forward<decltype(arguments)>(arguments)...);
            };
    }

    bool isStarted() const { return pathMonitor_ != nullptr; }
    std::string traceLabel() const { return host_.hostFingerprint.substr(0, 8); }
    bool isRelayWinner() const;
    std::optional<std::uint64_t> commandTransport() const { return session_.commandTransport(); }

    // Status.
    void showConnection(HostPresence presence, std::optional<HostConnectionRoute> route);
    void reportPresence(HostPresence presence) { notify(callbacks_.onPresence, presence); }

    // The network path.
    void startPathMonitor();
    void updateNetworkPath(NetworkPath path, const PathMonitor* from);

    // The logical session.
    /// Ends the session and every transport, and begins discovery again after a pause.
    void loseLogicalSession();
    void refreshTransportWritable();
    void setTransportWritable(bool writable);

    /// Gives the session client, once the gate of the terminal calls is open.
    std::shared_ptr<SessionClient> writableClient();
    /// Hands back what a gated call gave. A refusal first brings the writability up to date: the
    /// relay may have refused the frame because its queue filled on it, which the link would
    /// otherwise hear of only on a later turn, and a caller that reads a refusal while the link is
    /// writable takes it for a terminal that has gone.
    template <class Result>
    Result toldIfRefused(Result result);

    Scheduler& scheduler_;
    Network& network_;
    const PairedHost host_;
    const DeviceIdentity identity_;
    const std::string clientVersion_;
    const Options options_;
    const Callbacks callbacks_;
    const std::shared_ptr<HostPictureCaching> pictureCache_;

    std::unique_ptr<PathMonitor> pathMonitor_;
    NetworkPath networkPath_ = NetworkPath::unknown;
    bool pathLeftLocalSinceWin_ = false;
    bool isSelected_ = true;
    bool appIsForeground_ = false;
    QProperty<bool> isTransportWritable_{false};
    QProperty<HostConnectionStatus> connectionStatus_;
    /// Renewed by `stop()`, so that an algorithm whose callback stopped the link goes no further.
    Lifetime run_;

    // They hold the link by reference, so they come last.
    LANDialer lan_;
    TransportWinner winner_;
    RelayLink relay_;
    SessionRouter session_;
};

} // namespace velmor
