// The relay's connect against a signaling server that misbehaves, played by the stand-in in the
// sandbox, over the real web socket and WebRTC.

#include "StandInTest.h"

#include "VelmorKit/Link/Relay/WANDirectSocket.h"
#include "support/ResidentMemory.h"
#include "support/WaitUntil.h"

namespace velmor::testing {
namespace {

class RelaySignaling : public StandInTest {
protected:
    /// Connects as the host link does, and waits for the outcome.
    void connect() {
        const PairedHost paired = pairWithHost();
        sequence = WANDirectSocket::connect(
            scheduler, network,
            {host.call("host")["signaling_url"], paired.hostIdentityPublicKey, paired.deviceId},
            [this](WANResult<std::shared_ptr<WANDirectSocket>> result) { outcome = result; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    }

    std::unique_ptr<WANConnectSequence> sequence;
    std::optional<WANResult<std::shared_ptr<WANDirectSocket>>> outcome;
};

TEST_F(RelaySignaling, RefusesAnAnswerThatIsNotTheOfferedDataChannel) {
    using Json = StandIn::Json;
    const Json edits[] = {
        // WebRTC aborts the process on this one.
        Json::array({Json::array({"m=application", "m=audio"}),
                     Json::array({"UDP/DTLS/SCTP webrtc-datachannel", "UDP/TLS/RTP/SAVPF 111"}),
                     Json::array({"a=setup:active", "a=setup:active\r\na=sendrecv"})}),
        Json::array({Json::array({"a=mid:", "a=mid:x"}), Json::array({"BUNDLE ", "BUNDLE x"})}),
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.dump());
        host.call("shape_web", {{"answer_edits", edit}});
        outcome.reset();
        connect();
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error(), WANFailure(WANDirectError::transport));
    }
    host.call("shape_web");
    outcome.reset();
    connect();
    EXPECT_TRUE(*outcome);
}

TEST_F(RelaySignaling, ClosesSignalingThatTheServerFloodsOnceConnected) {
    host.call("shape_web", {{"flood", "binary"}});
    connect();
    ASSERT_TRUE(*outcome);
    const std::size_t before = residentBytes();
    ASSERT_TRUE(waitUntil([&] {
        return host.call("web_flood")["writes"] > 0 &&
               (host.call("web_flood")["running"] == false ||
                growthSince(before) > floodGrowthBound);
    }));
    EXPECT_LT(growthSince(before), floodGrowthBound);
    EXPECT_EQ(host.call("web_flood")["running"], false);
    // The phone closed the signaling: the flood did not merely reach its own bounds.
    EXPECT_EQ(host.call("web_flood")["phone_left"], true);
    EXPECT_TRUE((*outcome).value()->canSend());
    (*outcome).value()->cancel();
}

} // namespace
} // namespace velmor::testing
