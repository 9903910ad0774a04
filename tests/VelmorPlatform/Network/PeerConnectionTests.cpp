// The parts of the peer connection that need no network. Connections are tested in the sandbox.

#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/GstPeerConnection.h"
#include "VelmorPlatform/Linux/Network/ICEServerURLs.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(ICEServerURLs, GivesWebRTCTheUsableURLsWithTheCredentialsInside) {
    const LogCapture logs;
    const WebRTCServers servers = webRTCServers({
        {{"stun:stun.velmor.example:3478", "stun:second.velmor.example:3478"}, "", ""},
        {{"turn:turn.velmor.example:3478?transport=udp",
          "turn:turn.velmor.example:80?transport=tcp",
          "turns:turn.velmor.example:5349?transport=tcp", "turn:[2001:db8::1]:3478"},
         "ph one@x",
         "p:a/s+s%"},
        {{"turn:turn.velmor.example:3478"}, "user", ""},
        {{"turn:turn.velmor.example:99999", "turn:bad host:1", "turn:host:1?transport=sctp",
          "http://x", "stun:stun.velmor.example:3478?transport=udp"},
         "user",
         "secret"},
    });
    EXPECT_EQ(servers.stun, "stun://stun.velmor.example:3478");
    EXPECT_THAT(
        servers.turn,
        ElementsAre("turn://ph%20one%40x:p%3Aa%2Fs%2Bs%25@turn.velmor.example:3478?transport=udp",
                    "turn://ph%20one%40x:p%3Aa%2Fs%2Bs%25@turn.velmor.example:80?transport=tcp",
                    "turn://ph%20one%40x:p%3Aa%2Fs%2Bs%25@[2001:db8::1]:3478"));
    EXPECT_EQ(logs.count("ice_server_left_out"), 8u);
    EXPECT_EQ(logs.count("scheme=turns"), 1u);
    for (const std::string& line : logs.messages) {
        EXPECT_THAT(line, Not(HasSubstr("p:a/s")));
        EXPECT_THAT(line, Not(HasSubstr("secret")));
    }
}

class PeerConnectionTest : public ::testing::Test {
protected:
    EventLoopScheduler scheduler;
    std::unique_ptr<PeerConnection> peer = GstPeerConnection::make(scheduler, {});
};

TEST_F(PeerConnectionTest, OffersADataChannelAndRefusesWhatIsNotAnAnswer) {
    ASSERT_TRUE(peer);
    const auto channel = peer->createDataChannel("velmor-v1");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->state(), DataChannel::State::connecting);
    EXPECT_FALSE(channel->send(toBytes("too early")));

    std::optional<PeerConnection::Result<std::string>> offer;
    peer->createOffer([&](auto made) { offer = made; });
    EXPECT_FALSE(offer);
    ASSERT_TRUE(waitUntil([&] { return offer.has_value(); }));
    ASSERT_TRUE(*offer) << offer->error();
    EXPECT_THAT(**offer, HasSubstr("m=application"));
    EXPECT_THAT(**offer, HasSubstr("webrtc-datachannel"));
    EXPECT_EQ(peer->localDescription(), "");

    std::optional<PeerConnection::Result<>> set;
    peer->setLocalDescription(**offer, [&](auto result) { set = result; });
    ASSERT_TRUE(waitUntil([&] { return set.has_value(); }));
    ASSERT_TRUE(*set) << set->error();
    EXPECT_THAT(peer->localDescription(), HasSubstr("m=application"));

    for (const std::string answer : {"", "not SDP at all", "v=0\r\n"}) {
        set.reset();
        peer->setRemoteDescription(answer, [&](auto result) { set = result; });
        ASSERT_TRUE(waitUntil([&] { return set.has_value(); }));
        EXPECT_FALSE(*set) << answer;
    }
    for (const ICECandidate& candidate :
         {ICECandidate{"a=candidate:1 1 udp 1 192.0.2.9 9 typ host", 0, "0"},
          ICECandidate{"candidate:1 1 udp 1 192.0.2.9 9 typ host\r\na=evil", 0, "0"},
          ICECandidate{"candidate:1 1 udp 1 192.0.2.9 9 typ host", 7, "0"},
          ICECandidate{"candidate:1 1 udp 1 192.0.2.9 9 typ host", -1, std::nullopt}}) {
        set.reset();
        peer->addCandidate(candidate, [&](auto result) { set = result; });
        ASSERT_TRUE(waitUntil([&] { return set.has_value(); }));
        EXPECT_FALSE(*set) << candidate.sdp;
    }
}

TEST_F(PeerConnectionTest, ReportsNothingOnceClosed) {
    ASSERT_TRUE(peer);
    const auto channel = peer->createDataChannel("velmor-v1");
    bool completed = false;
    peer->createOffer([&](auto) { completed = true; });
    peer->close();
    peer->close();
    const Task later = scheduler.after(200ms, [] {});
    ASSERT_TRUE(waitUntil([&] { return !later.isPending(); }));
    EXPECT_FALSE(completed);
    EXPECT_EQ(peer->localDescription(), "");
    EXPECT_FALSE(peer->createDataChannel("another"));
}

} // namespace
} // namespace velmor::testing
