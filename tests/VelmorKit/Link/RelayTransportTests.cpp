#include "VelmorKit/Link/Relay/WANDirectSocket.h"
#include "VelmorKit/Link/Relay/WANSignalingMessage.h"
#include "VelmorPlatform/Text.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"
#include "support/Network/FakeNetwork.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

namespace velmor {
namespace {

using namespace WANSignalingMessage;
using ICEState = PeerConnection::ICEState;

const std::string answerSDP = "v=0\r\n"
                              "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                              "a=mid:application0\r\n";
const Bytes answer = encode(Kind::answer, bytesOf(answerSDP));

std::string candidateText(int number) {
    return fmt::format("candidate:{} 1 udp 1 192.0.2.9 {} typ host", number, number);
}

Bytes remoteCandidate(int number) {
    return encodeCandidate({candidateText(number)});
}

/// One relay connect, and the socket that comes of it.
struct Relay {
    Relay() { scheduler.runUntilIdle(); }

    testing::FakeWebSocket& signaling() { return *network.webSockets.back(); }
    testing::FakePeer& peer() { return *network.peers.back(); }
    testing::FakeDataChannel& channel() { return *peer().channel; }

    /// Offers the servers of these approved URLs, TURN over UDP by default.
    void configure(std::vector<std::size_t> urls = {1}) {
        signaling().open();
        std::vector<ICEServer> servers;
        for (const std::size_t url : urls)
            servers.push_back({{std::string(wanApprovedICEURLs[url])}, "user", "secret"});
        signaling().deliver(encodeConfiguration({servers, UINT64_MAX}));
        scheduler.runUntilIdle();
    }

    void answerAndOpen() {
        signaling().deliver(answer);
        scheduler.runUntilIdle();
        peer().connect();
        scheduler.advance(20ms);
    }

    void connect() {
        configure();
        answerAndOpen();
    }

    void send(std::size_t size) {
        sent.reset();
        socket->send(Bytes(size), [this](const WANResult<>& result) { sent = result.has_value(); });
        scheduler.runUntilIdle();
    }

    void read() {
        socket->inbound().next([this](const WANResult<Bytes>& message) {
            if (!message) {
                failure = message.error();
                return;
            }
            ++received;
            read();
        });
    }

    testing::ManualScheduler scheduler;
    testing::FakeNetwork network{scheduler};
    std::shared_ptr<WANDirectSocket> socket;
    std::optional<WANFailure> failure;
    std::optional<bool> sent;
    int received = 0;
    std::unique_ptr<WANConnectSequence> sequence = WANDirectSocket::connect(
        scheduler, network, {"https://s.example", Bytes(33, 2), Bytes(16, 7)}, [this](auto result) {
            sequence.reset();
            if (result)
                socket = *result;
            else
                failure = result.error();
        });
};

TEST(RelayConnect, ExchangesDescriptionsAndTricklesBothWays) {
    Relay relay;
    EXPECT_THAT(relay.signaling().url, ::testing::ContainsRegex("/client/[0-9A-F]{32}$"));
    relay.configure();
    relay.peer().gather({"candidate:9", 0, "0"});
    relay.peer().finishGathering();
    relay.signaling().deliver(remoteCandidate(1));
    relay.signaling().deliver(remoteCandidate(2));
    relay.answerAndOpen();
    relay.signaling().deliver(remoteCandidate(3));
    relay.signaling().deliver(encodeCandidate({}));
    relay.signaling().deliver(remoteCandidate(4));
    relay.scheduler.runUntilIdle();

    ASSERT_TRUE(relay.socket);
    EXPECT_EQ(relay.channel().label, "velmor-v1");
    EXPECT_EQ(relay.peer().remoteDescription, answerSDP);
    EXPECT_EQ(
        relay.peer().remoteCandidates,
        (std::vector<ICECandidate>{{candidateText(1)}, {candidateText(2)}, {candidateText(3)}}));
    EXPECT_EQ(relay.signaling().sent,
              (std::vector{encode(Kind::hello, Bytes(16, 7)),
                           encode(Kind::offer, bytesOf(relay.peer().offer)),
                           encodeCandidate({"candidate:9", "0", 0}), encodeCandidate({})}));

    relay.scheduler.advance(44s);
    EXPECT_FALSE(relay.signaling().closeCode);
    relay.scheduler.advance(1s);
    EXPECT_EQ(relay.signaling().closeCode, 1001);
    EXPECT_TRUE(relay.socket->canSend());
}

TEST(RelayConnect, AFailureLeavesNothingOpen) {
    const std::pair<std::function<void(Relay&)>, WANFailure> cases[] = {
        {[](Relay& r) { r.signaling().deliver(answer, false); }, WANDirectError::transport},
        {[](Relay& r) { r.signaling().deliver({}); }, WANDirectError::transport},
        {[](Relay& r) { r.signaling().deliver({4}); }, WANDirectError::transport},
        {[](Relay& r) {
             r.signaling().deliver({4, 0xff});
         },
         WANDirectError::transport},
        {[](Relay& r) { r.signaling().end({.reason = "reset"}); }, WANFailure::Platform{"reset"}},
        {[](Relay& r) { r.scheduler.advance(45s); }, WANFailure::Cancelled{}},
        // What WebRTC would choke on never reaches it.
        {[](Relay& r) {
             r.signaling().deliver(encode(
                 Kind::answer, bytesOf(Text::replacing(
                                   answerSDP, "application 9 UDP/DTLS/SCTP webrtc-datachannel",
                                   "audio 9 UDP/TLS/RTP/SAVPF 111"))));
         },
         WANDirectError::transport},
        {[](Relay& r) {
             r.signaling().deliver(encodeCandidate({"candidate:1 1 tcp 1 192.0.2.9 9 typ host"}));
             r.signaling().deliver(answer);
         },
         WANDirectError::transport},
        {[](Relay& r) {
             r.peer().outcome = std::unexpected("bad SDP");
             r.signaling().deliver(answer);
         },
         WANFailure::Platform{"bad SDP"}},
        {[](Relay& r) {
             r.signaling().deliver(answer);
             r.scheduler.advance(30s);
         },
         WANDirectError::openingFailed},
        {[](Relay& r) {
             r.signaling().deliver(answer);
             r.scheduler.runUntilIdle();
             r.peer().gather({"candidate:1", 70'000});
         },
         WANDirectError::openingFailed},
        {[](Relay& r) {
             for (int i = 0; i < 66; ++i)
                 r.signaling().deliver(i == 40 ? answer : remoteCandidate(i));
         },
         WANDirectError::openingFailed},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(&entry - cases);
        Relay relay;
        relay.configure();
        entry.first(relay);
        relay.scheduler.advance(20ms);
        EXPECT_EQ(relay.failure, entry.second);
        EXPECT_FALSE(relay.signaling().isAttached());
        EXPECT_FALSE(relay.peer().isAttached());
        EXPECT_FALSE(relay.scheduler.hasPendingWork());
    }
}

TEST(RelayConnect, GivesUpAConnectThatGathersNoRelayedCandidateButWaitsForOneThatDid) {
    for (const bool gathers : {false, true}) {
        SCOPED_TRACE(gathers);
        Relay relay;
        relay.configure();
        relay.signaling().deliver(answer);
        relay.scheduler.runUntilIdle();
        if (gathers)
            relay.peer().gather({"candidate:1 1 udp 5 198.51.100.7 50000 typ relay", 0});
        relay.scheduler.advance(6s);
        EXPECT_EQ(relay.failure.has_value(), !gathers);
        if (gathers) {
            relay.peer().connect();
            relay.scheduler.advance(20ms);
            EXPECT_TRUE(relay.socket);
        }
    }
}

TEST(RelayConnect, WarnsOnceWhenNoRelayServerOfferedCanBeUsedAndWaitsForADirectPath) {
    const testing::LogCapture logs;
    // Without a usable TURN server no relayed candidate can come, so the connect is not given up
    // for the want of one: a direct path has the whole open wait.
    const std::vector<std::size_t> offers[] = {{4}, {0, 4, 5}};
    for (const auto& urls : offers) {
        Relay relay;
        for (const std::size_t url : {4, 5})
            relay.network.leftOutURLs[std::string(wanApprovedICEURLs[url])] = "TLS is not checked";
        relay.configure(urls);
        EXPECT_FALSE(relay.failure);
        relay.signaling().deliver(answer);
        relay.scheduler.runUntilIdle();
        relay.scheduler.advance(7s);
        EXPECT_FALSE(relay.failure);
        relay.peer().connect();
        relay.scheduler.advance(20ms);
        EXPECT_TRUE(relay.socket);
    }
    EXPECT_EQ(logs.count("no usable relay server was offered: turns: (TLS is not checked)"), 1u);
    for (const std::string& line : logs.messages)
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("secret")));

    Relay never;
    never.network.leftOutURLs[std::string(wanApprovedICEURLs[4])] = "TLS is not checked";
    never.configure({0, 4});
    never.signaling().deliver(answer);
    never.scheduler.advance(29s);
    EXPECT_FALSE(never.failure);
    never.scheduler.advance(1s);
    EXPECT_EQ(never.failure, WANFailure(WANDirectError::openingFailed));
}

TEST(RelayConnect, FailsWithoutWebRTCAndEndsSilentlyWhenDropped) {
    Relay unable;
    unable.network.hasWebRTC = false;
    unable.configure();
    EXPECT_EQ(unable.failure, WANFailure(WANDirectError::disconnected));

    Relay dropped;
    dropped.configure();
    dropped.sequence.reset();
    dropped.scheduler.advance(60s);
    EXPECT_FALSE(dropped.failure);
    EXPECT_EQ(dropped.signaling().closeCode, 1001);
    EXPECT_FALSE(dropped.peer().isAttached());
}

TEST(RelaySocket, ASignalingFailureAfterOpeningEndsOnlySignaling) {
    Relay relay;
    relay.connect();
    relay.signaling().deliver({9});
    relay.scheduler.runUntilIdle();
    EXPECT_EQ(relay.signaling().closeCode, 1001);
    EXPECT_TRUE(relay.socket->canSend());
}

TEST(RelaySocket, WritesInChunksAndWaitsForRoom) {
    Relay relay;
    relay.connect();
    relay.channel().bufferedAmount = 1'048'577;
    relay.send(40'000);
    relay.scheduler.advance(4s);
    EXPECT_TRUE(relay.channel().sent.empty());
    relay.channel().bufferedAmount = 1'048'576;
    relay.scheduler.advance(10ms);
    EXPECT_EQ(relay.sent, true);
    EXPECT_EQ(relay.channel().sent, (std::vector{Bytes(16'384), Bytes(16'384), Bytes(7232)}));

    relay.channel().bufferedAmount = 1'048'577;
    relay.send(1);
    relay.scheduler.advance(5s);
    EXPECT_EQ(relay.sent, false);

    relay.channel().bufferedAmount = 0;
    relay.channel().refusesMessages = true;
    relay.send(1);
    EXPECT_EQ(relay.sent, false);
    EXPECT_FALSE(relay.socket->cancelled());
}

TEST(RelaySocket, HoldsWhatItWritesWhileICEIsDisconnectedAndEndsOnlyAfterTheGrace) {
    Relay relay;
    relay.connect();
    relay.read();
    relay.peer().report(ICEState::disconnected);
    relay.scheduler.advance(2s);
    EXPECT_TRUE(relay.socket->isRecovering());
    EXPECT_FALSE(relay.socket->canSend());
    // What is written meanwhile waits, also past the buffer's own wait, and goes once ICE is back.
    relay.send(20'000);
    relay.scheduler.advance(25s);
    EXPECT_FALSE(relay.sent);
    EXPECT_TRUE(relay.channel().sent.empty());
    relay.peer().report(ICEState::completed);
    relay.scheduler.runUntilIdle();
    EXPECT_EQ(relay.sent, true);
    EXPECT_EQ(relay.channel().sent, (std::vector{Bytes(16'384), Bytes(3616)}));
    EXPECT_FALSE(relay.socket->isRecovering());

    // A write that waits for room when ICE disconnects waits on for ICE instead.
    relay.channel().sent.clear();
    relay.channel().bufferedAmount = 1'048'577;
    relay.send(20'000);
    relay.peer().report(ICEState::disconnected);
    relay.channel().bufferedAmount = 0;
    relay.scheduler.advance(6s);
    EXPECT_FALSE(relay.sent);
    relay.peer().report(ICEState::connected);
    relay.scheduler.runUntilIdle();
    EXPECT_EQ(relay.sent, true);
    EXPECT_EQ(relay.channel().sent, (std::vector{Bytes(16'384), Bytes(3616)}));

    // A second report does not restart the grace, and its end fails what waits.
    relay.peer().report(ICEState::disconnected);
    relay.scheduler.advance(20s);
    relay.send(1);
    relay.peer().report(ICEState::disconnected);
    relay.scheduler.runUntilIdle();
    int observed = 0;
    relay.socket->writableObserver = [&] { ++observed; };
    relay.scheduler.advance(9s);
    EXPECT_FALSE(relay.failure);
    relay.scheduler.advance(1s);
    EXPECT_EQ(relay.failure, WANFailure(WANDirectError::disconnected));
    EXPECT_EQ(relay.sent, false);
    relay.socket->cancel();
    EXPECT_EQ(observed, 1);
    EXPECT_FALSE(relay.peer().isAttached());
}

TEST(RelaySocket, WarnsInTheTrailWhenItsPathCantBeWatched) {
    const testing::LogCapture logs;
    Relay relay;
    relay.connect();
    relay.peer().reportUnwatched("sctpdec");
    relay.scheduler.runUntilIdle();
    EXPECT_EQ(logs.count("the relay's path can't be watched here (sctpdec not found)"), 1u);
    EXPECT_TRUE(relay.socket->canSend());
}

TEST(RelaySocket, RefusesTextOversizeAndOverflowAfterWhatCameBefore) {
    const std::tuple<int, Bytes, bool> cases[] = {
        {1, Bytes(1), false}, {1, Bytes(16'385), true}, {64, Bytes(1), true}};
    for (const auto& [goodMessages, last, isBinary] : cases) {
        Relay relay;
        relay.connect();
        for (int i = 0; i < goodMessages; ++i)
            relay.channel().deliver(Bytes(16'384));
        relay.channel().deliver(last, isBinary);
        relay.scheduler.runUntilIdle();
        EXPECT_TRUE(relay.socket->cancelled());
        relay.read();
        relay.scheduler.runUntilIdle();
        EXPECT_EQ(relay.received, goodMessages);
        EXPECT_EQ(relay.failure, WANFailure(WANDirectError::transport));
    }
}

TEST(RelaySocket, AReaderThatKeepsUpSurvivesABurst) {
    Relay relay;
    relay.connect();
    relay.read();
    for (int i = 0; i < 500; ++i)
        relay.channel().deliver({1});
    relay.scheduler.runUntilIdle();
    EXPECT_EQ(relay.received, 500);
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

TEST(RelaySocket, ClosesSignalingThatNothingReadsAnyMore) {
    Relay relay;
    relay.connect();
    ASSERT_TRUE(relay.socket);
    relay.signaling().deliver(encodeCandidate({}));
    relay.scheduler.runUntilIdle();

    // Past the far end's last candidate nothing reads: a few strays wait for the deadline, but a
    // server that goes on sending is cut off.
    for (int i = 0; i < 67; ++i)
        relay.signaling().deliver({5, '{', '}'});
    relay.scheduler.runUntilIdle();
    EXPECT_FALSE(relay.signaling().closeCode);
    relay.signaling().deliver({5, '{', '}'});
    relay.scheduler.runUntilIdle();
    EXPECT_EQ(relay.signaling().closeCode, 1001);
    EXPECT_TRUE(relay.socket->canSend());
}

} // namespace
} // namespace velmor
