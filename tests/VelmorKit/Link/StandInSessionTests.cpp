#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Link/Session/SessionClient.h"
#include "VelmorPlatform/Encoding.h"
#include "peer/StandIn.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using State = SessionClient::State;

/// A session client over a real reconnect channel, whose bytes travel to the stand-in host.
struct StandInSession {
    StandInSession() {
        host.call("add_device", {{"device_id", Hex::encode(deviceId)},
                                 {"public_key", Hex::encode(identity.publicKey())}});
        pipe = host.call("open_pipe", {{"bare", false}});
    }

    void drain() {
        while (auto frame = channel.nextOutbound())
            toHost.insert(toHost.end(), frame->begin(), frame->end());
    }

    /// Moves bytes both ways until the condition holds.
    bool exchangeUntil(const std::function<bool()>& condition) {
        for (int round = 0; round < 50 && !condition(); ++round) {
            drain();
            const Bytes reply = host.exchange(pipe, std::exchange(toHost, {}));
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
    int pipe = 0;
    DeviceChannel channel = DeviceChannel::reconnect(identity, hostKey, deviceId, "");
    Bytes toHost;
    std::vector<WireFrame> delivered;
    std::shared_ptr<SessionClient> client = std::make_shared<SessionClient>(
        Hex::encode(deviceId), "2.3.0", std::make_unique<ClientTerminalAttachment>(),
        [this](ByteSpan bytes) {
            channel.send(RecordChannel::control, bytes);
            drain();
            return true;
        },
        [] {});
};

TEST(SessionClientWithStandIn, OpensASessionThroughARealChannel) {
    StandInSession session;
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

} // namespace
} // namespace velmor
