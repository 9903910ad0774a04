#pragma once

#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Network/Network.h"
#include "VelmorPlatform/Variant.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmor {

struct PairingRouteCases {
    /// The LAN address that the invite carries.
    struct LAN {
        std::string host;
        std::uint16_t port = 0;
        bool operator==(const LAN&) const = default;
    };
    /// A web socket of the rendezvous service.
    struct Rendezvous {
        std::string url;
        bool operator==(const Rendezvous&) const = default;
    };
};

/// One way to reach a host that offers to pair.
struct PairingRoute
    : Union<PairingRouteCases, PairingRouteCases::LAN, PairingRouteCases::Rendezvous> {
    using Union::Union;
};

enum class PairingTransportEnding {
    unspecified,
    /// The rendezvous service doesn't know the invite's token.
    tokenRefused,
    /// The rendezvous service has no host to join.
    hostUnavailable,
};

/// Carries a pairing channel's raw bytes: it opens, delivers chunks, takes chunks and reports its
/// end once. It knows nothing of the channel. Set the handlers before `start()`; they run on later
/// turns of the main thread, except that a `send` that fails may report the close from within.
class PairingTransport {
public:
    virtual ~PairingTransport() = default;

    std::function<void()> onOpen;
    std::function<void(Bytes)> onReceive;
    std::function<void(PairingTransportEnding)> onClose;

    virtual void start() = 0;
    /// One outbound frame of the channel, as one write or one message.
    virtual void send(Bytes bytes) = 0;
    virtual void cancel() = 0;
};

using PairingTransportFactory =
    std::function<std::shared_ptr<PairingTransport>(const PairingRoute&)>;

/// The largest message of the rendezvous route, either way.
inline constexpr std::size_t largestPairingMessage = 65'536;

/// The rendezvous web socket of an invite: "/v1/pair/", the hexadecimal SHA-256 of the 33-byte
/// host identity, "/client/" and the 22-character token, under the signaling base URL with the
/// scheme "wss". Nothing for any other key or token, or a base that makes no URL.
std::optional<std::string> pairingRendezvousURL(std::string_view baseURL, ByteSpan hostIdentity,
                                                std::string_view token);

/// A plain TCP connection with the system's default parameters. It reports one open and one
/// close at most; a waiting connection keeps waiting. Main thread only.
class LANPairingTransport final : public PairingTransport {
public:
    static constexpr std::size_t largestRead = 65'536;

    LANPairingTransport(Network& network, std::string host, std::uint16_t port);

    void start() override;
    void send(Bytes bytes) override;
    void cancel() override;

private:
    void handleState(TCPConnection::State state);
    void armReceive();
    void close();

    std::unique_ptr<TCPConnection> connection_;
    bool opened_ = false;
    bool closed_ = false;
    Lifetime lifetime_;
};

/// A web socket to the rendezvous service, carrying binary messages both ways. It reports at most
/// one close, and none after its own `cancel()`. Main thread only.
class RendezvousPairingTransport final : public PairingTransport {
public:
    static constexpr std::uint16_t hostUnavailableCode = 4005;
    static constexpr int tokenRefusedStatus = 404;

    RendezvousPairingTransport(Network& network, std::string url);
    ~RendezvousPairingTransport() override;

    void start() override;
    void send(Bytes bytes) override;
    void cancel() override;

private:
    WebSocket& socket();
    void handleMessage(WebSocket::Message message);
    void handleEnd(const WebSocket::Ending& ending);
    void close(PairingTransportEnding ending);

    Network& network_;
    const std::string url_;
    std::unique_ptr<WebSocket> socket_;
    bool notifiedClose_ = false;
    Lifetime lifetime_;
};

/// A rendezvous transport for a URL, a LAN transport for a host and port.
PairingTransportFactory defaultPairingTransportFactory(Network& network);

} // namespace velmor
