#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Link/Session/SessionClient.h"
#include "VelmorPlatform/Encoding.h"
#include "peer/StandIn.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmor {
namespace {

using State = SessionClient::State;

/// A TCP connection to the stand-in's LAN port on loopback.
class LoopbackStream {
public:
    explicit LoopbackStream(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ < 0 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach the stand-in");
    }
    ~LoopbackStream() { ::close(socket_); }

    /// Writes the bytes, then gives what the host has written within a moment.
    Bytes exchange(const Bytes& bytes) {
        for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t count =
                ::send(socket_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (count <= 0)
                throw std::runtime_error("the stand-in hung up");
            written += std::size_t(count);
        }
        Bytes received;
        pollfd readable{.fd = socket_, .events = POLLIN};
        while (::poll(&readable, 1, received.empty() ? 200 : 20) > 0) {
            std::uint8_t buffer[4096];
            const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            received.insert(received.end(), buffer, buffer + count);
        }
        return received;
    }

private:
    int socket_;
};

/// A session client over a real reconnect channel, whose bytes travel to the stand-in host
/// through a pipe of its own, or over loopback TCP.
struct StandInSession {
    explicit StandInSession(bool overTCP = false) {
        host.call("add_device", {{"device_id", Hex::encode(deviceId)},
                                 {"public_key", Hex::encode(identity.publicKey())}});
        if (overTCP) {
            auto stream = std::make_shared<LoopbackStream>(
                std::uint16_t(host.call("host")["port"].get<int>()));
            carry = [stream](const Bytes& bytes) { return stream->exchange(bytes); };
        } else {
            const int pipe = host.call("open_pipe", {{"bare", false}});
            carry = [this, pipe](const Bytes& bytes) { return host.exchange(pipe, bytes); };
        }
    }

    void drain() {
        while (auto frame = channel.nextOutbound())
            toHost.insert(toHost.end(), frame->begin(), frame->end());
    }

    /// Moves bytes both ways until the condition holds.
    bool exchangeUntil(const std::function<bool()>& condition) {
        for (int round = 0; round < 50 && !condition(); ++round) {
            drain();
            const Bytes reply = carry(std::exchange(toHost, {}));
            if (!reply.empty())
                channel.receiveBytes(reply);
            while (auto event = channel.nextEvent()) {
                if (holds<DeviceChannelEvent::Established>(*event)) {
                    client->connect();
                } else if (const auto* record = std::get_if<DeviceChannelEvent::Record>(&*event)) {
                    if (client->receive(record->payload, 1))
                        delivered.push_back(decodeFrame(record->payload));
                }
            }
        }
        return condition();
    }

    testing::TemporaryFolder folder;
    testing::StandIn host;
    DeviceIdentity identity = DeviceIdentity::loadOrGenerate(folder.path("device-identity"));
    Bytes deviceId = generateDeviceId();
    Bytes hostKey = testing::StandIn::bytes(host.call("host")["public_key"]);
    std::function<Bytes(const Bytes&)> carry;
    DeviceChannel channel = DeviceChannel::reconnect(identity, hostKey, deviceId, "");
    Bytes toHost;
    std::vector<WireFrame> delivered;
    std::shared_ptr<SessionClient> client = std::make_shared<SessionClient>(
        Hex::encode(deviceId), "2.3.0", std::make_unique<ClientTerminalAttachment>(),
        [this](ByteSpan bytes, FrameDelivery) {
            channel.send(RecordChannel::control, bytes);
            drain();
            return true;
        },
        [] {});
};

void openSessionAndAsk(StandInSession& session) {
    const auto hasSnapshot = [&] {
        return std::ranges::any_of(session.delivered, [](const WireFrame& frame) {
            return holds<CatalogSnapshot>(frame.body);
        });
    };
    ASSERT_TRUE(session.exchangeUntil(hasSnapshot));
    const auto* connected = std::get_if<State::Connected>(&session.client->state());
    ASSERT_TRUE(connected);
    ASSERT_TRUE(connected->host && connected->host->peer);
    EXPECT_FALSE(connected->host->peer->verifiedHostname.empty());

    const auto sessions = session.host.call("sessions");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["device_id"], Hex::encode(session.deviceId));
    EXPECT_EQ(sessions[0]["generation"], 1);

    // The stand-in serves no folders: its refusal answers the request's own number.
    const auto seq = session.client->send(FrameBody::BrowseRoots{});
    ASSERT_TRUE(seq);
    const auto refusal = [&]() -> const ErrorFrame* {
        for (const WireFrame& frame : session.delivered) {
            const auto* error = std::get_if<ErrorFrame>(&frame.body);
            if (error && error->inReplyTo == *seq)
                return error;
        }
        return nullptr;
    };
    ASSERT_TRUE(session.exchangeUntil([&] { return refusal() != nullptr; }));
    EXPECT_EQ(refusal()->code, ErrorCode::refused);
}

TEST(SessionClientWithStandIn, OpensASessionThroughARealChannel) {
    StandInSession session;
    openSessionAndAsk(session);
}

TEST(SessionClientWithStandIn, OpensASessionOverLoopbackTCP) {
    StandInSession session(true);
    openSessionAndAsk(session);
    EXPECT_EQ(session.host.call("sessions")[0]["route"], "lan");
}

} // namespace
} // namespace velmor
