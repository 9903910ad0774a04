#include "VelmorKit/Pairing/PairingTransport.h"

#include "support/ManualScheduler.h"
#include "support/Network/FakeNetwork.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using Ending = PairingTransportEnding;

/// What a transport reported, in order.
struct Reports {
    explicit Reports(PairingTransport& transport) {
        transport.onOpen = [this] { events.push_back("open"); };
        transport.onReceive = [this](Bytes bytes) {
            events.push_back("bytes " + std::to_string(bytes.size()));
        };
        transport.onClose = [this](Ending ending) {
            events.push_back("close " + std::to_string(int(ending)));
        };
    }
    std::vector<std::string> events;
};

struct TransportFixture : ::testing::Test {
    testing::ManualScheduler scheduler;
    testing::FakeNetwork network{scheduler};
};

TEST_F(TransportFixture, ALANConnectionOpensOnceAndClosesOnce) {
    LANPairingTransport transport(network, "[fe80::1%eth0]", 7000);
    Reports reports(transport);
    transport.start();
    auto& tcp = *network.connections.at(0);
    EXPECT_EQ(tcp.endpoint, NetworkEndpoint(NetworkEndpointCases::HostPort{"fe80::1%eth0", 7000}));
    EXPECT_FALSE(tcp.options.keepalive);

    tcp.report(TCPConnection::State::waiting);
    tcp.report(TCPConnection::State::ready);
    tcp.report(TCPConnection::State::ready);
    scheduler.runUntilIdle();
    // Bytes that came with the end of the stream are delivered before the close.
    tcp.deliver(Bytes(10, 1));
    tcp.endStream();
    scheduler.runUntilIdle();
    tcp.report(TCPConnection::State::failed);
    scheduler.runUntilIdle();
    EXPECT_EQ(reports.events, (std::vector<std::string>{"open", "bytes 10", "close 0"}));

    // A send that is too large for the rendezvous still goes out over the LAN.
    transport.send(Bytes(70'000, 2));
    EXPECT_EQ(tcp.sent.back().size(), 70'000u);
}

TEST_F(TransportFixture, ACancelledLANTransportReportsOneCloseUnlessItHadClosed) {
    LANPairingTransport transport(network, "192.0.2.1", 7000);
    Reports reports(transport);
    transport.start();
    transport.cancel();
    scheduler.runUntilIdle();
    EXPECT_EQ(reports.events, std::vector<std::string>{"close 0"});
}

TEST_F(TransportFixture, TheRendezvousReportsItsEndingOnce) {
    struct Case {
        WebSocket::Ending ending;
        Ending expected;
    };
    const Case cases[] = {
        {{.httpStatus = 404}, Ending::tokenRefused},
        {{.closeCode = 4005}, Ending::hostUnavailable},
        {{.closeCode = 1000}, Ending::unspecified},
        {{.httpStatus = 500}, Ending::unspecified},
    };
    for (const auto& each : cases) {
        RendezvousPairingTransport transport(network, "wss://velmor.example/v1/pair/a/client/b");
        Reports reports(transport);
        transport.start();
        auto& socket = *network.webSockets.back();
        EXPECT_EQ(socket.url, "wss://velmor.example/v1/pair/a/client/b");
        socket.end(each.ending);
        scheduler.runUntilIdle();
        transport.send({1});
        scheduler.runUntilIdle();
        EXPECT_EQ(reports.events,
                  std::vector<std::string>{"close " + std::to_string(int(each.expected))});
    }
}

TEST_F(TransportFixture, TheRendezvousBoundsItsMessagesBothWays) {
    RendezvousPairingTransport transport(network, "wss://velmor.example/x");
    Reports reports(transport);
    transport.start();
    auto& socket = *network.webSockets.back();
    socket.open();
    socket.deliver(Bytes(largestPairingMessage, 1));
    socket.deliver(Bytes(largestPairingMessage + 1, 1));
    socket.deliver(Bytes(3, 1));
    scheduler.runUntilIdle();
    EXPECT_EQ(reports.events, (std::vector<std::string>{"open", "bytes 65536", "close 0"}));

    RendezvousPairingTransport sender(network, "wss://velmor.example/y");
    Reports sent(sender);
    sender.start();
    auto& second = *network.webSockets.back();
    second.open();
    scheduler.runUntilIdle();
    sender.send(Bytes(largestPairingMessage + 1, 1));
    EXPECT_TRUE(second.sent.empty());
    EXPECT_EQ(sent.events, (std::vector<std::string>{"open", "close 0"}));
}

// The session that owns the transport may be freed by an observer of the end it reports.
TEST_F(TransportFixture, TheRendezvousMayBeFreedByItsCloseHandler) {
    auto transport =
        std::make_unique<RendezvousPairingTransport>(network, "wss://velmor.example/x");
    int closes = 0;
    transport->onClose = [&](Ending) {
        ++closes;
        transport.reset();
    };
    transport->start();
    auto& socket = *network.webSockets.back();
    socket.open();
    socket.deliver({'h', 'i'}, false);
    scheduler.runUntilIdle();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(transport);
    EXPECT_EQ(socket.closeCode, WebSocket::goingAway);
}

TEST_F(TransportFixture, ACancelledRendezvousReportsNothing) {
    RendezvousPairingTransport transport(network, "wss://velmor.example/x");
    Reports reports(transport);
    transport.start();
    auto& socket = *network.webSockets.back();
    socket.open();
    socket.deliver({1, 2});
    transport.cancel();
    EXPECT_EQ(socket.closeCode, WebSocket::goingAway);
    socket.end({.closeCode = 4005});
    scheduler.runUntilIdle();
    EXPECT_THAT(reports.events,
                ::testing::Not(::testing::Contains(::testing::StartsWith("close"))));
}

} // namespace
} // namespace velmor
