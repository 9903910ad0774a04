#include "LinkFixture.h"

#include "../Hosts/MemoryHostStore.h"
#include "VelmorKit/Hosts/HostsViewModel.h"
#include "VelmorPlatform/Digest.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <thread>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using testing::LinkFixture;

/// A link that has found its host on the LAN and holds a session there.
struct ConnectedLink : LinkFixture {
    ConnectedLink() {
        make();
        link->setForeground(true);
        link->start();
        reportPath(true);
        advertise(1);
    }
};

TEST(HostLink, ConnectsOverTheLANAndStopsCleanly) {
    LinkFixture fixture;
    fixture.make();
    std::vector<HostConnectionStatus> statuses;
    std::vector<bool> writability;
    fixture.link->onConnectionChange = [&](const auto& status) { statuses.push_back(status); };
    fixture.link->onTransportWritable = [&](bool writable) { writability.push_back(writable); };
    fixture.link->setForeground(true);
    fixture.link->start();
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);

    EXPECT_EQ(fixture.network.browsers.size(), 1u);
    ASSERT_EQ(fixture.network.connections.size(), 1u);
    EXPECT_EQ(fixture.network.connections[0]->options.keepalive,
              (TCPOptions::Keepalive{15s, 5s, 3}));
    EXPECT_THAT(fixture.presences, ElementsAre(HostPresence::connecting, HostPresence::connected));
    EXPECT_THAT(
        statuses,
        ElementsAre(HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::lan),
                    HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan)));
    EXPECT_THAT(writability, ElementsAre(true));
    ASSERT_EQ(fixture.peers.size(), 1u);
    EXPECT_EQ(fixture.peers[0].verifiedHostname, "studio.local");
    EXPECT_EQ(fixture.link->lastPeer(), fixture.peers[0]);
    EXPECT_FALSE(fixture.browser().isAttached()); // Discovery ends with a winner.
    ASSERT_TRUE(fixture.link->compatibility());
    EXPECT_EQ(fixture.link->compatibility()->kind, ProtocolCompatibilityKind::compatible);

    const auto seq = fixture.link->send(FrameBody::BrowseRoots{});
    ASSERT_TRUE(seq);
    fixture.pump();
    EXPECT_EQ(fixture.host.received.back().second.seq, *seq);

    fixture.host.writeToSession(CatalogSnapshot{.snapshotSeq = 3});
    fixture.pump();
    ASSERT_EQ(fixture.snapshots.size(), 1u);
    EXPECT_TRUE(holds<CatalogSnapshot>(fixture.frames.back().body));

    fixture.link->stop();
    fixture.link->stop();
    EXPECT_THAT(writability, ElementsAre(true, false));
    EXPECT_EQ(fixture.link->connectionStatus(), HostConnectionStatus());
    EXPECT_THAT(fixture.presences, ElementsAre(HostPresence::connecting, HostPresence::connected,
                                               HostPresence::unknown, HostPresence::unknown));
    EXPECT_EQ(statuses.size(), 3u);
    EXPECT_FALSE(fixture.network.connections[0]->isAttached());
    EXPECT_TRUE(fixture.link->compatibility());
    EXPECT_TRUE(fixture.link->lastPeer());

    // A stopped link starts from the beginning.
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);
    EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
}

TEST(HostLink, ReportsTheHostUnreachableWhenDiscoveryFindsNothing) {
    LinkFixture fixture;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    fixture.browser().reportResults({NetworkEndpoint::HostPort{"192.0.2.9", 7150}});
    fixture.advance(7s);
    EXPECT_THAT(fixture.presences, ElementsAre(HostPresence::connecting));
    fixture.advance(1s);
    EXPECT_THAT(fixture.presences,
                ElementsAre(HostPresence::connecting, HostPresence::unreachable));
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::unreachable, std::nullopt));
    EXPECT_TRUE(fixture.network.connections.empty());

    fixture.advertise(1);
    EXPECT_EQ(fixture.presences[2], HostPresence::connecting);
    EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
}

TEST(HostLink, DialsAtMostTwelveCandidatesAndGivesUpOnSilentOnes) {
    LinkFixture fixture;
    fixture.acceptsTCP = false;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(14);
    EXPECT_EQ(fixture.network.connections.size(), 12u);
    EXPECT_EQ(fixture.link->attempts().size(), 12u);

    // None became ready: the sweep drops them after 4 s and dials the two that waited.
    fixture.advance(4s);
    EXPECT_EQ(fixture.network.connections.size(), 12u);
    fixture.advance(2s);
    for (std::size_t index = 0; index < 12; ++index)
        EXPECT_FALSE(fixture.network.connections[index]->isAttached());
    EXPECT_EQ(fixture.network.connections.size(), 24u);
    // Those never dialled go first.
    EXPECT_EQ(fixture.network.connections[12]->endpoint.description(), "host-8._velmor._tcp.local");
    EXPECT_EQ(fixture.network.connections[13]->endpoint.description(), "host-9._velmor._tcp.local");
}

TEST(HostLink, WritesWhatTheBrowserFoundToTheDebugLog) {
    const testing::LogCapture log;
    LinkFixture fixture;
    fixture.acceptsTCP = false;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    const NetworkEndpoint studio = NetworkEndpoint::Service{"studio", "_velmor._tcp", "local"};
    const NetworkEndpoint attic = NetworkEndpoint::Service{"attic", "_velmor._tcp", "local"};
    fixture.browser().reportChanges({{studio, true}, {attic, true}});
    fixture.pump();
    fixture.browser().reportChanges({{studio, false}});
    fixture.pump();
    EXPECT_EQ(log.count(R"(browse results: 2 found, came ["studio._velmor._tcp.local", )"
                        R"("attic._velmor._tcp.local"], went [])"),
              1u);
    // What stayed is not told again, so that a line costs what changed among many names.
    EXPECT_EQ(log.count(R"(browse results: 1 found, came [], went ["studio._velmor._tcp.local"])"),
              1u);
}

/// Has each connection from `first` on that is not yet ready reach `reached`, as a listener that
/// accepts and then says nothing.
void connectTo(LinkFixture& fixture, std::size_t first,
               const std::function<NetworkEndpoint::HostPort(std::size_t)>& reached) {
    for (std::size_t index = first; index < fixture.network.connections.size(); ++index) {
        testing::FakeTCP& tcp = *fixture.network.connections[index];
        if (!tcp.isAttached() || tcp.remoteEndpoint)
            continue;
        tcp.remoteEndpoint = reached(index);
        tcp.report(TCPConnection::State::ready);
    }
    fixture.pump();
}

TEST(HostLink, GivesUpOnDialsThatConnectButNeverAuthenticate) {
    LinkFixture fixture;
    fixture.acceptsTCP = false;
    fixture.acceptsChannels = false;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(14);
    // A device of its own behind each name: any may be the host.
    connectTo(fixture, 0, [](std::size_t index) {
        return NetworkEndpoint::HostPort{"192.0.2." + std::to_string(10 + index), 7150};
    });
    EXPECT_EQ(fixture.link->attempts().size(), 12u);

    // Ready at once: dropped at the first sweep more than 4 s later, and the slots dialled again.
    fixture.advance(4s);
    EXPECT_EQ(fixture.network.connections.size(), 12u);
    fixture.advance(2s);
    for (std::size_t index = 0; index < 12; ++index)
        EXPECT_FALSE(fixture.network.connections[index]->isAttached());
    ASSERT_EQ(fixture.network.connections.size(), 24u);
    EXPECT_EQ(fixture.network.connections[12]->endpoint.description(), "host-8._velmor._tcp.local");
}

TEST(HostLink, DialsOneListenerOnceWhateverNamesItHas) {
    LinkFixture fixture;
    fixture.acceptsTCP = false;
    fixture.acceptsChannels = false;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(14);
    const auto one = [](std::size_t) { return NetworkEndpoint::HostPort{"192.0.2.7", 7150}; };

    // The first to be ready waits for its channel; the others give their slots to the two names
    // never dialled, which reach it too, and the slots then wait for the sweep.
    connectTo(fixture, 0, one);
    ASSERT_EQ(fixture.network.connections.size(), 14u);
    connectTo(fixture, 12, one);
    EXPECT_EQ(fixture.network.connections.size(), 14u);
    EXPECT_EQ(fixture.link->attempts().size(), 1u);
    EXPECT_TRUE(fixture.network.connections[0]->isAttached());

    fixture.advance(2s);
    EXPECT_EQ(fixture.network.connections.size(), 25u);
    connectTo(fixture, 14, one);
    EXPECT_EQ(fixture.network.connections.size(), 25u);
    EXPECT_EQ(fixture.link->attempts().size(), 1u);
}

TEST(HostLink, GivesOneMachineOfSilentListenersOnlyAFewSlots) {
    struct Case {
        std::size_t names;
        /// The host shares the neighbour's address, on a port of its own.
        bool sharesTheMachine;
        std::string hostName;
        /// When the host is reached at the latest.
        Duration bound;
    };
    // The neighbour's names sort before the host's, or the host's comes third, when the machine
    // already holds its two handshaking attempts: on a shared machine it is then dropped, and
    // dialled again once those two have given up.
    for (const Case& test :
         {Case{12, false, "studio", 0s}, Case{300, false, "studio", 0s},
          Case{300, true, "studio", 0s}, Case{300, true, "neighbour-001a", 6s}}) {
        SCOPED_TRACE(::testing::Message() << test.names << " names, shared "
                                          << test.sharesTheMachine << ", host " << test.hostName);
        LinkFixture fixture;
        fixture.acceptsTCP = false;
        fixture.make();
        fixture.link->start();
        fixture.reportPath(true);
        // Each of the neighbour's names has a port of its own, and says nothing once connected.
        std::vector<NetworkEndpoint> endpoints;
        for (std::size_t index = 0; index < test.names; ++index)
            endpoints.push_back(NetworkEndpoint::Service{fmt::format("neighbour-{:03}", index),
                                                         "_velmor._tcp", "local"});
        endpoints.push_back(NetworkEndpoint::Service{test.hostName, "_velmor._tcp", "local"});
        fixture.browser().reportResults(std::move(endpoints));
        fixture.pump();

        const std::string host = test.sharesTheMachine ? "192.0.2.7" : "192.0.2.1";
        std::size_t served = 0;
        const Instant begun = fixture.scheduler.now();
        while (fixture.link->connectionStatus().presence() != HostPresence::connected &&
               fixture.scheduler.now() - begun < 200s) {
            if (served == fixture.network.connections.size()) {
                fixture.advance(100ms);
                continue;
            }
            // One round of connects: every dial made since the last round becomes ready.
            for (; served < fixture.network.connections.size(); ++served) {
                testing::FakeTCP& tcp = *fixture.network.connections[served];
                const std::string name = tcp.endpoint.description();
                const bool isHost = name == test.hostName + "._velmor._tcp.local";
                tcp.remoteEndpoint = NetworkEndpoint::HostPort{
                    isHost ? host : "192.0.2.7", std::uint16_t(isHost ? 7150 : 8000 + served)};
                if (!isHost)
                    fixture.frozen.insert(fixture.tcpTransport(served));
                if (tcp.isAttached())
                    tcp.report(TCPConnection::State::ready);
            }
            fixture.pump();
        }
        EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
        EXPECT_LE(fixture.scheduler.now() - begun, test.bound);
    }
}

TEST(HostLink, ReachesAHostBesideSilentListenersWithinAHandshakeAndASweep) {
    enum class Elsewhere { silent, refuses, neverAnswers };
    struct Case {
        Elsewhere kind;
        std::size_t names;
    };
    // Two silent listeners share the host's machine and always connect before it, and names on
    // other machines sort after all three.
    for (const Case& test : {Case{Elsewhere::silent, 10}, Case{Elsewhere::silent, 30},
                             Case{Elsewhere::refuses, 10}, Case{Elsewhere::neverAnswers, 10}}) {
        SCOPED_TRACE(::testing::Message()
                     << test.names << " names elsewhere, kind " << int(test.kind));
        LinkFixture fixture;
        fixture.acceptsTCP = false;
        fixture.make();
        fixture.link->start();
        fixture.reportPath(true);
        std::vector<NetworkEndpoint> endpoints;
        for (const char* name : {"attic-1", "attic-2", "studio"})
            endpoints.push_back(NetworkEndpoint::Service{name, "_velmor._tcp", "local"});
        for (std::size_t index = 0; index < test.names; ++index)
            endpoints.push_back(NetworkEndpoint::Service{fmt::format("yard-{:02}", index),
                                                         "_velmor._tcp", "local"});
        fixture.browser().reportResults(std::move(endpoints));
        fixture.pump();

        std::size_t served = 0;
        const Instant begun = fixture.scheduler.now();
        while (fixture.link->connectionStatus().presence() != HostPresence::connected &&
               fixture.scheduler.now() - begun < 120s) {
            if (served == fixture.network.connections.size()) {
                fixture.advance(100ms);
                continue;
            }
            // One round of connects, the host's machine's listeners first and the host last
            // there, then the names elsewhere.
            std::vector<std::size_t> round;
            for (; served < fixture.network.connections.size(); ++served)
                round.push_back(served);
            const auto rank = [&](std::size_t index) {
                const std::string name = fixture.network.connections[index]->endpoint.description();
                return name.starts_with("attic") ? 0 : name.starts_with("studio") ? 1 : 2;
            };
            std::ranges::stable_sort(round, {}, rank);
            for (const std::size_t index : round) {
                testing::FakeTCP& tcp = *fixture.network.connections[index];
                const int place = rank(index);
                if (place == 2 && test.kind == Elsewhere::neverAnswers)
                    continue;
                if (place == 2 && test.kind == Elsewhere::refuses) {
                    tcp.report(TCPConnection::State::failed);
                    continue;
                }
                tcp.remoteEndpoint = NetworkEndpoint::HostPort{
                    place == 2 ? fmt::format("192.0.2.{}", 100 + index) : "192.0.2.7",
                    std::uint16_t(place == 1 ? 7150 : 8000 + index)};
                if (place != 1)
                    fixture.frozen.insert(fixture.tcpTransport(index));
                tcp.report(TCPConnection::State::ready);
            }
            fixture.pump();
        }
        EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
        // A handshake's 4 s and the sweep after it.
        EXPECT_LE(fixture.scheduler.now() - begun, 6s);
        const auto hostDials =
            std::ranges::count_if(fixture.network.connections, [](const auto& tcp) {
                return tcp->endpoint.description().starts_with("studio");
            });
        RecordProperty(fmt::format("ms_to_host_{}_{}", int(test.kind), test.names),
                       std::to_string((fixture.scheduler.now() - begun) / 1ms));
        fmt::print("{} names elsewhere of kind {}: the host after {} ms and {} dials of it\n",
                   test.names, int(test.kind), (fixture.scheduler.now() - begun) / 1ms, hostDials);
    }
}

TEST(HostLink, ReachesAHostAmongAStreamOfSilentNamesOnItsOwnMachineWithinAHandshakeAndASweep) {
    LinkFixture fixture;
    fixture.acceptsTCP = false;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    // Every name is on the host's machine, each on a port of its own, and all but the host's
    // accept a dial and say nothing.
    std::size_t served = 0;
    const auto serve = [&] {
        for (; served < fixture.network.connections.size(); ++served) {
            testing::FakeTCP& tcp = *fixture.network.connections[served];
            const bool isHost = tcp.endpoint.description().starts_with("studio");
            tcp.remoteEndpoint = NetworkEndpoint::HostPort{
                "192.0.2.7", std::uint16_t(isHost ? 7150 : 8000 + served)};
            if (!isHost)
                fixture.frozen.insert(fixture.tcpTransport(served));
            tcp.report(TCPConnection::State::ready);
        }
        fixture.pump();
    };
    // The browser reports names one at a time: forty silent ones, the host's among the last, and
    // then ten more every 2 s, each going 10 s after it came.
    std::deque<std::pair<NetworkEndpoint, Instant>> live;
    std::size_t next = 0;
    bool hostAnnounced = false;
    const auto announce = [&](std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            const bool isHost = next == 30 && !std::exchange(hostAnnounced, true);
            const NetworkEndpoint name = NetworkEndpoint::Service{
                isHost ? std::string("studio") : fmt::format("churn-{:04}", next++), "_velmor._tcp",
                "local"};
            if (!isHost)
                live.emplace_back(name, fixture.scheduler.now());
            fixture.browser().reportChanges({{name, true}});
            fixture.advance(1ms);
        }
    };
    const Instant begun = fixture.scheduler.now();
    announce(41);
    Instant nextBatch = begun + 2s;
    while (fixture.link->connectionStatus().presence() != HostPresence::connected &&
           fixture.scheduler.now() - begun < 60s) {
        serve();
        if (fixture.scheduler.now() >= nextBatch) {
            while (!live.empty() && fixture.scheduler.now() - live.front().second >= 10s) {
                fixture.browser().reportChanges({{live.front().first, false}});
                live.pop_front();
            }
            announce(10);
            nextBatch += 2s;
        }
        fixture.advance(50ms);
    }
    EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
    // A handshake's 4 s and the sweep after it.
    EXPECT_LE(fixture.scheduler.now() - begun, 6s);
}

TEST(HostLink, ReportsAHostThatLeftCleanlyUnreachableAndDialsItsNameNoMore) {
    ConnectedLink fixture;
    // The host withdraws its name, which no browser hears while the session runs, and closes its
    // port and the connection.
    fixture.acceptsTCP = false;
    fixture.network.connections[0]->endStream();
    fixture.pump();
    ASSERT_EQ(fixture.presences.back(), HostPresence::unreachable);
    const std::size_t before = fixture.network.connections.size();
    const auto refuseWhatReachesTheOldAddress = [&] {
        for (std::size_t index = before; index < fixture.network.connections.size(); ++index) {
            testing::FakeTCP& tcp = *fixture.network.connections[index];
            if (tcp.isAttached() && holds<NetworkEndpoint::HostPort>(tcp.endpoint))
                tcp.report(TCPConnection::State::failed);
        }
        fixture.pump();
    };
    fixture.advance(250ms);
    refuseWhatReachesTheOldAddress();
    ASSERT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::lan));

    // The new browser finds nothing and says nothing. The name that the last one reported is
    // dialled once, in case it is still there; its resolution never ends.
    fixture.advance(8s);
    refuseWhatReachesTheOldAddress();
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::unreachable, std::nullopt));
    EXPECT_EQ(fixture.presences.back(), HostPresence::unreachable);
    fixture.advance(30s);
    const auto nameDials = std::ranges::count_if(fixture.network.connections, [](const auto& tcp) {
        return tcp->endpoint.description() == "host-0._velmor._tcp.local";
    });
    EXPECT_EQ(nameDials, 2); // the first connection, and the one after its loss
    EXPECT_TRUE(fixture.link->attempts().empty());
    EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::unreachable);
}

TEST(HostLink, ReportsAHostThatLeftCleanlyUnreachableBesideANeighbourThatIsDialledOnAndOn) {
    enum class Neighbour { silent, refuses };
    for (const Neighbour neighbour : {Neighbour::silent, Neighbour::refuses}) {
        SCOPED_TRACE(::testing::Message() << "neighbour kind " << int(neighbour));
        ConnectedLink fixture;
        fixture.acceptsTCP = false;
        fixture.network.connections[0]->endStream();
        fixture.pump();
        // The host's old address refuses, and the name that it withdrew never resolves. The
        // neighbour's name resolves in 300 ms, then accepts the dial and says nothing, or refuses
        // the handshake at once.
        std::size_t served = fixture.network.connections.size();
        std::deque<std::pair<std::size_t, Instant>> resolving;
        std::size_t neighbourDials = 0;
        const auto serve = [&] {
            for (; served < fixture.network.connections.size(); ++served) {
                testing::FakeTCP& tcp = *fixture.network.connections[served];
                if (holds<NetworkEndpoint::HostPort>(tcp.endpoint)) {
                    tcp.report(TCPConnection::State::failed);
                } else if (tcp.endpoint.description().starts_with("attic")) {
                    ++neighbourDials;
                    fixture.frozen.insert(fixture.tcpTransport(served));
                    resolving.emplace_back(served, fixture.scheduler.now());
                }
            }
            while (!resolving.empty() &&
                   fixture.scheduler.now() - resolving.front().second >= 300ms) {
                testing::FakeTCP& tcp = *fixture.network.connections[resolving.front().first];
                resolving.pop_front();
                tcp.remoteEndpoint = NetworkEndpoint::HostPort{"192.0.2.50", 8000};
                tcp.report(TCPConnection::State::ready);
                if (neighbour == Neighbour::refuses)
                    tcp.deliver(Bytes{0x7f, 0, 0, 0, 0});
            }
            fixture.pump();
        };
        // The new browser hears the neighbour and not the host, a moment after it starts.
        fixture.advance(350ms);
        const Instant begun = fixture.scheduler.now();
        fixture.browser().reportChanges(
            {{NetworkEndpoint::Service{"attic", "_velmor._tcp", "local"}, true}});
        fixture.pump();
        serve();
        while (fixture.link->connectionStatus().presence() != HostPresence::unreachable &&
               fixture.scheduler.now() - begun < 60s) {
            fixture.advance(100ms);
            serve();
        }
        const Duration toUnreachable = fixture.scheduler.now() - begun;
        EXPECT_EQ(fixture.link->connectionStatus(),
                  HostConnectionStatus(HostPresence::unreachable, std::nullopt));
        // The deadline, and at most a handshake's 4 s and the sweep after it for the neighbour's
        // first dial to show that it leads elsewhere.
        EXPECT_LE(toUnreachable, 14s);
        fmt::print("neighbour of kind {}: unreachable after {} ms\n", int(neighbour),
                   toUnreachable / 1ms);

        const std::size_t dialsSoFar = neighbourDials;
        for (int step = 0; step < 300; ++step) {
            fixture.advance(100ms);
            serve();
        }
        EXPECT_GT(neighbourDials, dialsSoFar + 3);
        EXPECT_EQ(fixture.presences.back(), HostPresence::unreachable);
        EXPECT_EQ(fixture.link->connectionStatus(),
                  HostConnectionStatus(HostPresence::unreachable, std::nullopt));
        const auto hostNameDials =
            std::ranges::count_if(fixture.network.connections, [](const auto& tcp) {
                return tcp->endpoint.description() == "host-0._velmor._tcp.local";
            });
        EXPECT_EQ(hostNameDials, 2);
    }
}

TEST(HostLink, ForgetsTheDialsOfNamesThatWentOnceNoRuleLooksBackAtThem) {
    LinkFixture fixture;
    fixture.acceptsTCP = false;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    // A neighbour announces 25 new names every 2 s and withdraws each 10 s later; every dial is
    // refused.
    std::deque<NetworkEndpoint> live;
    std::size_t served = 0;
    std::size_t next = 0;
    std::size_t mostRemembered = 0;
    for (int step = 0; step < 300; ++step) {
        std::vector<ServiceBrowser::Change> changes;
        for (int index = 0; index < 25; ++index) {
            live.push_back(NetworkEndpoint::Service{fmt::format("churn-{:06}", next++),
                                                    "_velmor._tcp", "local"});
            changes.push_back({live.back(), true});
        }
        while (live.size() > 125) {
            changes.push_back({live.front(), false});
            live.pop_front();
        }
        fixture.browser().reportChanges(std::move(changes));
        fixture.advance(2s);
        for (; served < fixture.network.connections.size(); ++served)
            fixture.network.connections[served]->report(TCPConnection::State::failed);
        fixture.pump();
        if (step >= 60)
            mostRemembered = std::max(mostRemembered, fixture.link->rememberedDials());
    }
    // About 3,600 names were dialled; those remembered are the live ones dialled and those that
    // went within the last minute: 6 a second at most.
    EXPECT_GT(fixture.network.connections.size(), 3000u);
    EXPECT_LE(mostRemembered, 125u + 6u * 62u);
    fixture.link->stop();
    EXPECT_EQ(fixture.link->rememberedDials(), 0u);
}

TEST(HostLink, ResumesDiscoveryWhenTheSessionIsLost) {
    ConnectedLink fixture;
    fixture.network.connections[0]->report(TCPConnection::State::failed);
    fixture.pump();
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::unreachable, std::nullopt));
    EXPECT_EQ(fixture.presences.back(), HostPresence::unreachable);
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.link->client(), nullptr);

    fixture.advance(250ms);
    EXPECT_EQ(fixture.network.browsers.size(), 2u);
    // The last authenticated endpoint is dialled first.
    ASSERT_EQ(fixture.network.connections.size(), 3u);
    EXPECT_EQ(fixture.network.connections[1]->endpoint.description(), "192.0.2.1:7150");
    EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
    std::string deviceId;
    for (int byte = 0; byte < 16; ++byte)
        deviceId += "ab";
    EXPECT_EQ(fixture.host.bodies<Hello>().back().deviceId, deviceId);
}

TEST(HostLink, GivesAStalledWinnerItsGraceAndThenDropsIt) {
    ConnectedLink fixture;
    auto& winner = *fixture.network.connections[0];
    winner.report(TCPConnection::State::waiting);
    fixture.pump();
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::lan));
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.link->send(FrameBody::BrowseRoots{}), std::nullopt);

    winner.report(TCPConnection::State::ready);
    fixture.pump();
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    EXPECT_TRUE(fixture.link->isTransportWritable());

    winner.reportViability(false);
    fixture.advance(3s);
    EXPECT_TRUE(winner.isAttached());
    fixture.advance(1s);
    EXPECT_FALSE(winner.isAttached());
    EXPECT_EQ(fixture.presences.back(), HostPresence::unreachable);
}

TEST(HostLink, GatesWhatItSends) {
    ConnectedLink fixture;
    // A decision needs the presence on the command transport.
    EXPECT_EQ(fixture.link->decisionAuthorityTransportId(), 1u);
    EXPECT_TRUE(fixture.link->send(Decision{}));

    fixture.link->setForeground(false);
    fixture.pump();
    EXPECT_EQ(fixture.link->send(FrameBody::BrowseRoots{}), std::nullopt);
    EXPECT_EQ(fixture.link->send(FrameBody::UpdateDaemon{}), std::nullopt);
    EXPECT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{false});
    EXPECT_FALSE(fixture.link->beginTerminal("pane-1", 1, 24, 80));

    fixture.link->setForeground(true);
    fixture.pump();
    EXPECT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{true});
    EXPECT_TRUE(fixture.link->beginTerminal("pane-1", 1, 24, 80));
}

TEST(HostLink, EndsTheTerminalsLetGoOfInTheBackgroundOnceItCanWriteAgain) {
    ConnectedLink fixture;
    const TerminalAttachResult refused = std::unexpected(TerminalAttachRefusal::tooManyTerminals);
    std::vector<TerminalAttachmentRoute> routes;
    for (const char* pane : {"pane-1", "pane-2", "pane-3", "pane-4"}) {
        const auto begun = fixture.link->beginTerminal(pane, 1, 24, 80);
        ASSERT_TRUE(begun);
        routes.push_back(*begun);
    }
    EXPECT_EQ(fixture.link->beginTerminal("pane-5", 1, 24, 80), refused);

    // Their models go while the application is in the background, and the host ends one of them
    // itself meanwhile.
    fixture.link->setForeground(false);
    fixture.pump();
    for (const TerminalAttachmentRoute& route : routes)
        EXPECT_EQ(fixture.link->endTerminal(route), std::nullopt);
    fixture.host.writeToSession(TerminalEnded{.paneId = routes[3].paneId,
                                              .epoch = routes[3].epoch,
                                              .attachmentId = routes[3].attachmentId,
                                              .reason = "exited"});
    fixture.pump();
    EXPECT_TRUE(fixture.host.bodies<Unsubscribe>().empty());

    // Ended before anyone hears that the link can write, so a terminal opened then finds room.
    std::vector<TerminalAttachResult> opened;
    fixture.link->onTransportWritable = [&](bool writable) {
        if (writable)
            opened.push_back(fixture.link->beginTerminal("pane-1", 1, 24, 80));
    };
    fixture.link->setForeground(true);
    fixture.pump();
    std::vector<std::uint64_t> ended;
    for (const Unsubscribe& unsubscribe : fixture.host.bodies<Unsubscribe>())
        ended.push_back(unsubscribe.attachmentId);
    EXPECT_THAT(
        ended, ElementsAre(routes[0].attachmentId, routes[1].attachmentId, routes[2].attachmentId));
    for (const char* pane : {"pane-2", "pane-3", "pane-4"})
        opened.push_back(fixture.link->beginTerminal(pane, 1, 24, 80));
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_TRUE(std::ranges::all_of(opened, [](const auto& result) { return result.has_value(); }));
    EXPECT_EQ(fixture.link->beginTerminal("pane-5", 1, 24, 80), refused);
}

// A session that is lost loses the attachments let go of with it: nothing is ended on the next.
TEST(HostLink, ForgetsTheTerminalsLetGoOfWithTheirSession) {
    ConnectedLink fixture;
    const auto begun = fixture.link->beginTerminal("pane-1", 1, 24, 80);
    ASSERT_TRUE(begun);
    fixture.link->setForeground(false);
    fixture.pump();
    fixture.link->endTerminal(*begun);
    fixture.link->stop();
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);
    fixture.link->setForeground(true);
    fixture.pump();
    ASSERT_TRUE(fixture.link->isTransportWritable());
    EXPECT_TRUE(fixture.host.bodies<Unsubscribe>().empty());
}

// The link belongs to the main thread: a call from another one fails at once and names it.
TEST(HostLink, RefusesACallFromAnotherThread) {
    ConnectedLink fixture;
    const std::function<void()> calls[] = {
        [&] { fixture.link->send(FrameBody::BrowseRoots{}); },
        [&] { fixture.link->beginTerminal("pane-1", 1, 24, 80); },
        [&] { fixture.link->setForeground(false); },
        [&] { fixture.link->stop(); },
    };
    for (const auto& call : calls) {
        std::string refusal;
        std::thread([&] {
            try {
                call();
            } catch (const std::logic_error& error) {
                refusal = error.what();
            }
        }).join();
        EXPECT_THAT(refusal, ::testing::HasSubstr("HostLink::"));
        EXPECT_THAT(refusal, ::testing::HasSubstr("must be called on the main thread"));
    }
    EXPECT_TRUE(fixture.link->isTransportWritable());
    EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
}

TEST(HostLink, WritesAnOldHostsUpdateOnItsMaintenanceSession) {
    LinkFixture fixture;
    fixture.host.greets = false;
    fixture.make();
    fixture.link->setForeground(true);
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);
    fixture.host.write(1, ErrorFrame{.code = ErrorCode::incompatible,
                                     .incompatibleReason = IncompatibleReason::daemonTooOld,
                                     .supportedProtocolMin = 8,
                                     .supportedProtocolMax = 9,
                                     .maintenanceUpdateSupported = true});
    fixture.pump();
    EXPECT_EQ(fixture.link->compatibility()->kind, ProtocolCompatibilityKind::daemonTooOld);
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.link->send(FrameBody::BrowseRoots{}), std::nullopt);
    EXPECT_TRUE(fixture.link->send(FrameBody::UpdateDaemon{}));
}

TEST(HostLink, ReachesTheHostByRelayOffTheLAN) {
    LinkFixture fixture;
    fixture.options.signalingURL = "https://signal.velmor.example";
    fixture.make();
    fixture.link->setForeground(true);
    fixture.link->start();
    fixture.reportPath(false, true);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::relay));
    // Off the LAN the relay starts at once, and nothing is dialled.
    ASSERT_EQ(fixture.relayConnects.size(), 1u);
    fixture.advertise(1);
    EXPECT_TRUE(fixture.network.connections.empty());

    fixture.completeRelayConnect();
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
    EXPECT_TRUE(fixture.link->isTransportWritable());
    EXPECT_TRUE(fixture.link->wanAttempt()->key.starts_with("wan-"));
    EXPECT_EQ(fixture.link->wanAttempt()->key.size(), 40u);
    EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
}

TEST(HostLink, RetriesAFailedRelayConnect) {
    LinkFixture fixture;
    fixture.options.signalingURL = "https://signal.velmor.example";
    fixture.make();
    fixture.link->start();
    fixture.reportPath(false, true);
    const testing::LogCapture logs;
    fixture.completeRelayConnect(false);
    // The trail says what failed.
    EXPECT_EQ(logs.count(": the data channel did not open"), 1u);
    EXPECT_EQ(logs.count("WAN rendezvous failed wan-"), 1u);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::unreachable, std::nullopt));
    fixture.advance(999ms);
    EXPECT_TRUE(fixture.relayConnects.empty());
    fixture.advance(1ms);
    EXPECT_EQ(fixture.relayConnects.size(), 1u);
}

TEST(HostLink, TakesAThrowingRelayConnectorForAFailedConnect) {
    LinkFixture fixture;
    fixture.options.signalingURL = "https://signal.velmor.example";
    int throwing = 2;
    fixture.options.connectWAN = [&, connect = fixture.options.connectWAN](
                                     WANConnectRequest request, WANConnectSequence::Done done) {
        if (throwing > 0 && throwing--)
            throw std::runtime_error("no relay today");
        return connect(std::move(request), std::move(done));
    };
    fixture.make();
    fixture.link->start();
    fixture.reportPath(false, true);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::unreachable, std::nullopt));
    // Retried on the schedule of any failed connect, until the connector answers.
    fixture.advance(999ms);
    EXPECT_EQ(throwing, 1);
    fixture.advance(1ms);
    EXPECT_EQ(throwing, 0);
    fixture.advance(1s);
    ASSERT_EQ(fixture.relayConnects.size(), 1u);
    fixture.completeRelayConnect();
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
}

TEST(HostLink, HandsAStalledLANSessionToTheRelayAndKeepsIt) {
    ConnectedLink fixture;
    fixture.link->stop();
    fixture.options.signalingURL = "https://signal.velmor.example";
    fixture.make();
    fixture.link->setForeground(true);
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);
    ASSERT_EQ(fixture.link->connectionStatus().route(), HostConnectionRoute::lan);

    // The relay waits as a standby beside the LAN winner.
    fixture.advance(250ms);
    fixture.completeRelayConnect();
    ASSERT_TRUE(fixture.link->wanAttempt());
    EXPECT_TRUE(fixture.link->wanAttempt()->authenticated);
    EXPECT_FALSE(fixture.link->wanAttempt()->transportId);
    const std::size_t hellos = fixture.host.bodies<Hello>().size();

    const auto before = fixture.link->send(FrameBody::BrowseRoots{});
    fixture.network.connections.back()->report(TCPConnection::State::waiting);
    fixture.pump();
    EXPECT_EQ(fixture.host.bodies<Hello>().size(), hellos + 1);
    EXPECT_EQ(fixture.host.generation(), 2u);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
    EXPECT_EQ(fixture.link->winnerKey(), fixture.link->wanAttempt()->key);
    const auto after = fixture.link->send(FrameBody::BrowseRoots{});
    ASSERT_TRUE(before && after);
    EXPECT_GT(*after, *before);
    EXPECT_EQ(fixture.presences.back(), HostPresence::connected);
}

/// A link over the LAN with its relay standing by, whose LAN winner stalls while the host has yet
/// to acknowledge a frame that the link took.
struct StalledLANLink : ConnectedLink {
    /// With `toHostOnly`, the host's bytes still reach the phone, but the phone's wait.
    explicit StalledLANLink(bool toHostOnly = false) {
        link->stop();
        options.signalingURL = "https://signal.velmor.example";
        make();
        link->setForeground(true);
        link->start();
        reportPath(true);
        advertise(1);
        advance(250ms);
        completeRelayConnect();
        lan = network.connections.back();
        lan->holdsAcknowledgement = true;
        if (toHostOnly)
            muted.insert(tcpTransport(network.connections.size() - 1));
        typed = link->send(FrameBody::BrowseRoots{});
        lan->report(TCPConnection::State::waiting);
        pump();
    }

    /// Lets `span` pass in steps that the host answers between, as the relay and the LAN probe
    /// go on meanwhile.
    void wait(Duration span) {
        for (; span > 250ms; span -= 250ms)
            advance(250ms);
        advance(span);
    }

    std::shared_ptr<testing::FakeTCP> lan;
    std::optional<std::uint64_t> typed;
};

TEST(HostLink, WritesOnTheRelayOnlyOnceTheLANItLeftHasDeliveredWhatItTook) {
    StalledLANLink fixture;
    ASSERT_TRUE(fixture.typed);
    // The relay carries the session, but a frame written on it could overtake the one that the
    // LAN still holds.
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_FALSE(fixture.link->send(FrameBody::BrowseRoots{}));
    EXPECT_TRUE(fixture.lan->isAttached());

    fixture.wait(LANDialer::fenceLimit - 1ms);
    fixture.lan->acknowledge();
    fixture.pump();
    EXPECT_FALSE(fixture.lan->isAttached());
    EXPECT_FALSE(fixture.lan->wasAborted);
    EXPECT_TRUE(fixture.link->isTransportWritable());
    const auto after = fixture.link->send(FrameBody::BrowseRoots{});
    ASSERT_TRUE(after);
    EXPECT_GT(*after, *fixture.typed);
    // The fence's bound passes without effect: the session lives on.
    fixture.wait(LANDialer::fenceLimit);
    EXPECT_FALSE(fixture.lan->wasAborted);
    EXPECT_EQ(std::ranges::count(fixture.presences, HostPresence::unreachable), 0);
}

// The presence withdrawn on the LAN as the relay was greeted waits in the LAN's connection, and
// reaches the host after the relay's: the relay publishes it again once the LAN has delivered.
TEST(HostLink, PublishesThePresenceAgainOnceTheLANItLeftHasDeliveredWhatItTook) {
    StalledLANLink fixture(true);
    ASSERT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
    ASSERT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{true});
    fixture.muted.clear();
    fixture.pump();
    fixture.lan->acknowledge();
    fixture.pump();
    EXPECT_FALSE(fixture.lan->isAttached());
    EXPECT_TRUE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{true});
    EXPECT_EQ(fixture.host.received.back().first, fixture.relayTransport(0));
}

TEST(HostLink, AbortsTheLANItLeftWhenTheLinkStopsWhileThatLANHoldsBytes) {
    StalledLANLink fixture;
    fixture.link->stop();
    // The session is over, so what the LAN still holds must not reach the host after a later
    // session's frames.
    EXPECT_TRUE(fixture.lan->wasAborted);
    fixture.lan->acknowledge();
    fixture.wait(LANDialer::fenceLimit);
    EXPECT_FALSE(fixture.link->isTransportWritable());
}

TEST(HostLink, AbortsTheLANItLeftAndLosesTheSessionWhenThatLANDeliversNothingInTheGrace) {
    StalledLANLink fixture;
    fixture.wait(LANDialer::fenceLimit - 1ms);
    EXPECT_TRUE(fixture.lan->isAttached());
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.presences.back(), HostPresence::connected);

    // What the LAN still holds must neither arrive late nor pass for lost while it may have
    // arrived: it is dropped with the session, whose requests then end unknown.
    fixture.advance(1ms);
    EXPECT_TRUE(fixture.lan->wasAborted);
    EXPECT_EQ(fixture.presences.back(), HostPresence::unreachable);
    EXPECT_FALSE(fixture.link->isTransportWritable());
}

TEST(HostLink, StaysStoppedWhenACallbackStopsIt) {
    LinkFixture fixture;
    fixture.callbacks.onPresence = [&](HostPresence presence) {
        fixture.presences.push_back(presence);
        if (presence == HostPresence::unreachable)
            fixture.link->stop();
    };
    fixture.make();
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);
    fixture.network.connections[0]->report(TCPConnection::State::failed);
    fixture.advance(10s);
    EXPECT_EQ(fixture.link->connectionStatus(), HostConnectionStatus());
    EXPECT_EQ(fixture.network.browsers.size(), 1u);
    EXPECT_EQ(fixture.presences.back(), HostPresence::unknown);
}

// The application may drop the link when it hears that the host is writable again, on the way
// back to the foreground.
TEST(HostLink, MayBeDroppedByItsWritabilityCallbackWhileComingToTheForeground) {
    ConnectedLink fixture;
    fixture.link->setForeground(false);
    ASSERT_FALSE(fixture.link->isTransportWritable());
    fixture.link->onTransportWritable = [&](bool) { fixture.link.reset(); };
    HostLink& link = *fixture.link;
    link.setForeground(true);
    EXPECT_FALSE(fixture.link);
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

/// A link whose relay carries the session while the LAN has shown nothing yet.
struct RelayWinner : LinkFixture {
    explicit RelayWinner(Duration grace = 5s) {
        relayGrace = grace;
        options.signalingURL = "https://signal.velmor.example";
        make();
        link->setForeground(true);
        link->start();
        reportPath(true);
        advance(250ms);
        completeRelayConnect();
    }
};

TEST(HostLink, KeepsTheSessionThroughASilentRelayAndDropsItsReplacementOnceTheRelayIsHeard) {
    RelayWinner fixture;
    const auto relay = fixture.link->wanAttempt();
    testing::FakePeer& silent = *fixture.network.peers.back();
    silent.report(PeerConnection::ICEState::disconnected);
    fixture.pump();
    // Told at once, and nothing more is taken; a replacement is connected beside it.
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_FALSE(fixture.link->send(FrameBody::BrowseRoots{}));
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::relay));
    ASSERT_EQ(fixture.relayConnects.size(), 1u);
    fixture.advance(2s);
    fixture.completeRelayConnect();
    const testing::FakePeer& replacement = *fixture.network.peers.back();
    EXPECT_TRUE(replacement.isAttached());
    fixture.advance(1900ms);
    EXPECT_EQ(fixture.link->wanAttempt(), relay);

    silent.report(PeerConnection::ICEState::connected);
    fixture.pump();
    EXPECT_EQ(fixture.link->wanAttempt(), relay);
    EXPECT_TRUE(fixture.link->isTransportWritable());
    EXPECT_FALSE(replacement.isAttached());
    EXPECT_THAT(fixture.presences, ::testing::Not(::testing::Contains(HostPresence::unreachable)));
    EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
    fixture.advance(10s);
    EXPECT_TRUE(fixture.relayConnects.empty());
}

TEST(HostLink, GivesASilentRelayUpOnceItsReplacementOpenedAndOpensANewSessionThere) {
    const struct {
        const char* name;
        /// How long the silent relay's socket stays disconnected before it ends.
        Duration grace;
        /// When the replacement opens, after the relay was told silent...
        Duration opens;
        /// ...and when the session moves to it.
        Duration moves;
    } cases[] = {
        // The path may have died 3 s before it was told silent.
        {"as long again as the relay may have been silent", 30s, 500ms, 4s},
        {"as long again after a longer silence", 30s, 5s, 13s},
        {"at once when the silent relay's grace ends first", 5s, 1500ms, 5s},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        RelayWinner fixture(entry.grace);
        const auto relay = fixture.link->wanAttempt();
        const std::shared_ptr<testing::FakePeer> silent = fixture.network.peers.back();

        silent->report(PeerConnection::ICEState::disconnected);
        fixture.pump();
        // A replacement that fails is tried again a second later.
        fixture.completeRelayConnect(false);
        fixture.advance(1s);
        ASSERT_EQ(fixture.relayConnects.size(), 1u);
        fixture.advance(entry.opens - 1s);
        fixture.completeRelayConnect();
        const std::size_t lossesBefore =
            std::ranges::count(fixture.presences, HostPresence::unreachable);
        fixture.advance(entry.moves - entry.opens - 100ms);
        EXPECT_EQ(fixture.link->wanAttempt(), relay);
        fixture.advance(100ms);
        ASSERT_TRUE(fixture.link->wanAttempt());
        EXPECT_NE(fixture.link->wanAttempt(), relay);
        EXPECT_TRUE(relay->socket->cancelled());
        // The session given up delivers nothing more.
        EXPECT_FALSE(silent->isAttached());
        EXPECT_FALSE(silent->closedDelivering);
        EXPECT_EQ(std::ranges::count(fixture.presences, HostPresence::unreachable),
                  lossesBefore + 1);
        EXPECT_EQ(fixture.presences.back(), HostPresence::connected);
        EXPECT_EQ(fixture.link->connectionStatus(),
                  HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
        EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
    }
}

TEST(HostLink, KeepsASilentRelayWhoseReplacementEndedAndConnectsAnother) {
    RelayWinner fixture(30s);
    const auto relay = fixture.link->wanAttempt();
    fixture.network.peers.back()->report(PeerConnection::ICEState::disconnected);
    fixture.pump();
    fixture.completeRelayConnect();
    fixture.network.peers.back()->report(PeerConnection::ICEState::failed);
    fixture.advance(3500ms);
    // Not given up for a replacement that can't carry the session.
    EXPECT_EQ(fixture.link->wanAttempt(), relay);
    EXPECT_THAT(fixture.presences, ::testing::Not(::testing::Contains(HostPresence::unreachable)));
    ASSERT_EQ(fixture.relayConnects.size(), 1u);
    fixture.completeRelayConnect();
    fixture.advance(7s);
    ASSERT_TRUE(fixture.link->wanAttempt());
    EXPECT_NE(fixture.link->wanAttempt(), relay);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
}

TEST(HostLink, TakesTheSessionBackToTheLANAndRebuildsTheRelay) {
    RelayWinner fixture;
    ASSERT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
    const std::shared_ptr<testing::FakePeer> relay = fixture.network.peers.back();
    // The relay won on a local path: the LAN is searched again.
    EXPECT_EQ(fixture.network.browsers.size(), 2u);
    fixture.advertise(1);
    ASSERT_EQ(fixture.link->attempts().size(), 1u);
    const auto standby = fixture.link->attempts().begin()->second;
    EXPECT_TRUE(standby->authenticated);
    EXPECT_FALSE(standby->transportId);

    fixture.advance(749ms);
    EXPECT_FALSE(standby->transportId);
    fixture.advance(1ms);
    EXPECT_EQ(standby->transportId, 2u);
    EXPECT_EQ(fixture.host.generation(), 2u);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    EXPECT_EQ(fixture.link->wanAttempt(), nullptr);
    // The session goes on: what the relay took still reaches the host as its connection closes.
    EXPECT_FALSE(relay->isAttached());
    EXPECT_TRUE(relay->closedDelivering);

    // The relay that carried the session is rebuilt as a standby.
    fixture.relayConnects.clear();
    fixture.advance(3s);
    EXPECT_EQ(fixture.relayConnects.size(), 1u);
}

/// The moments, from now on within `span`, at which the link began a new browse.
std::vector<Duration> searchesWithin(LinkFixture& fixture, Duration span) {
    std::vector<Duration> began;
    const Instant from = fixture.scheduler.now();
    std::size_t browsers = fixture.network.browsers.size();
    while (fixture.scheduler.now() - from < span) {
        fixture.advance(1s);
        if (fixture.network.browsers.size() !=
            std::exchange(browsers, fixture.network.browsers.size()))
            began.push_back(fixture.scheduler.now() - from);
    }
    return began;
}

TEST(HostLink, SearchesTheLANAgainAfterLongerRestsWhileTheRelayCarriesTheSessionOnALocalPath) {
    RelayWinner fixture;
    ASSERT_EQ(fixture.network.browsers.size(), 2u);
    // Each search lasts 8 s; each that finds nothing doubles the rest, from 8 s up to 4 minutes.
    EXPECT_THAT(searchesWithin(fixture, 800s), ElementsAre(16s, 40s, 80s, 152s, 288s, 536s, 784s));

    // Coming back to the foreground searches at once, and the rests start short again; so does a
    // change of path.
    fixture.link->setForeground(false);
    fixture.advance(1s);
    fixture.link->setForeground(true);
    EXPECT_EQ(fixture.network.browsers.back()->isAttached(), true);
    EXPECT_THAT(searchesWithin(fixture, 60s), ElementsAre(16s, 40s));
    fixture.reportPath(true);
    EXPECT_THAT(searchesWithin(fixture, 20s), ElementsAre(16s));

    // The host is back on the LAN and takes the session back.
    fixture.advertise(1);
    fixture.advance(750ms);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));

    // Off the LAN, the relay carries the session without a search.
    RelayWinner away;
    away.reportPath(false, true);
    const std::size_t browsers = away.network.browsers.size();
    away.advance(60s);
    EXPECT_EQ(away.network.browsers.size(), browsers);
    EXPECT_EQ(away.link->connectionStatus().route(), HostConnectionRoute::relay);
}

TEST(HostLink, LeavesNamesThatLedToOtherDevicesOutOfTheNextSearchesForAMinute) {
    RelayWinner fixture;
    fixture.acceptsTCP = false;
    fixture.acceptsChannels = false;
    // An office of other devices that accept a dial and never become the host, and one that
    // refuses it.
    std::vector<NetworkEndpoint> office;
    for (int index = 0; index < 20; ++index)
        office.push_back(
            NetworkEndpoint::Service{fmt::format("desk-{:02}", index), "_velmor._tcp", "local"});
    office.push_back(NetworkEndpoint::Service{"gone", "_velmor._tcp", "local"});
    fixture.browser().reportResults(office);
    fixture.pump();
    const auto dials = [&](std::string_view name) {
        return std::ranges::count_if(fixture.network.connections, [&](const auto& tcp) {
            return tcp->endpoint.description().starts_with(name);
        });
    };
    std::size_t served = 0;
    const auto answer = [&] {
        for (; served < fixture.network.connections.size(); ++served) {
            testing::FakeTCP& tcp = *fixture.network.connections[served];
            if (tcp.endpoint.description().starts_with("gone")) {
                tcp.report(TCPConnection::State::failed);
                continue;
            }
            tcp.remoteEndpoint =
                NetworkEndpoint::HostPort{fmt::format("192.0.2.{}", 100 + served), 7150};
            tcp.report(TCPConnection::State::ready);
        }
        fixture.pump();
    };
    for (int second = 0; second < 120; ++second) {
        answer();
        fixture.advance(1s);
        answer();
        // The first search dials twelve devices, and the other eight once those have given up;
        // the second search dials again only the eight that its end cut short, and the third
        // none. A name that nothing answered is tried in each search.
        if (second == 58) {
            EXPECT_EQ(dials("desk-"), 28);
            EXPECT_EQ(dials("gone"), 3);
        }
    }
    // Once the minute is past, each device is dialled again.
    EXPECT_EQ(dials("desk-"), 48);
}

TEST(HostLink, DropsACandidateThatMissesItsDeadline) {
    RelayWinner fixture;
    fixture.host.confirmsHandoffs = false;
    fixture.advertise(1);
    fixture.advance(750ms);
    ASSERT_EQ(fixture.link->attempts().begin()->second->transportId, 2u);
    EXPECT_FALSE(fixture.link->isTransportWritable());
    fixture.advance(3999ms);
    EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
    // The loss of a candidate ends both generations.
    fixture.advance(1ms);
    EXPECT_EQ(fixture.presences.back(), HostPresence::unreachable);
    EXPECT_EQ(fixture.link->client(), nullptr);
}

TEST(HostLink, RefusesABurstBeyondTheRelaysQueueKeepsTheRelayAndDeliversWhatItTook) {
    RelayWinner fixture;
    std::vector<bool> writability;
    fixture.link->onTransportWritable = [&](bool writable) { writability.push_back(writable); };
    const auto relay = fixture.link->wanAttempt();
    const std::size_t before = fixture.host.bodies<FrameBody::BrowseDir>().size();
    std::vector<std::string> taken;
    for (int offered = 0; offered < 256; ++offered) {
        const std::string path = fmt::format("/burst/{}", offered);
        if (fixture.link->send(FrameBody::BrowseDir{.path = path}))
            taken.push_back(path);
    }
    // One frame in flight and 64 waiting; the rest refused, without a word of loss.
    EXPECT_EQ(taken.size(), 65u);
    EXPECT_EQ(fixture.link->wanAttempt(), relay);
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.presences.back(), HostPresence::connected);

    fixture.pump();
    std::vector<std::string> arrived;
    for (const auto& body : fixture.host.bodies<FrameBody::BrowseDir>())
        arrived.push_back(body.path);
    arrived.erase(arrived.begin(), arrived.begin() + before);
    EXPECT_EQ(arrived, taken);
    // The application hears that it may send again as it hears that the link is writable.
    EXPECT_EQ(writability, (std::vector{false, true}));
    EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
}

/// Sends until the relay's queue refuses a frame, and gives the paths that it took.
std::vector<std::string> fillRelayQueue(LinkFixture& fixture) {
    std::vector<std::string> taken;
    for (;;) {
        const std::string path = fmt::format("/fill/{}", taken.size());
        if (!fixture.link->send(FrameBody::BrowseDir{.path = path}))
            return taken;
        taken.push_back(path);
    }
}

/// The bodies that the host received after the last frame that filled the queue.
std::vector<FrameBody> receivedAfter(const LinkFixture& fixture, const std::string& lastTaken) {
    const auto& received = fixture.host.received;
    const auto last = std::ranges::find_if(received, [&](const auto& written) {
        const auto* browse = std::get_if<FrameBody::BrowseDir>(&written.second.body);
        return browse && browse->path == lastTaken;
    });
    std::vector<FrameBody> after;
    if (last != received.end()) {
        for (auto next = std::next(last); next != received.end(); ++next)
            after.push_back(next->second.body);
    }
    return after;
}

// A terminal's end and the presence go whatever the writability: a full queue holds them and
// sends them as soon as it has room, and the session stays.
TEST(HostLink, SendsATerminalsEndAndThePresenceThatAFullRelayQueueHeld) {
    RelayWinner fixture;
    const auto begun = fixture.link->beginTerminal("pane-1", 1, 24, 80);
    const auto second = fixture.link->beginTerminal("pane-2", 1, 24, 80);
    ASSERT_TRUE(begun && second);
    const auto client = fixture.link->client();
    const auto taken = fillRelayQueue(fixture);
    ASSERT_FALSE(taken.empty());
    ASSERT_FALSE(fixture.link->isTransportWritable());

    EXPECT_TRUE(fixture.link->endTerminal(*begun));
    EXPECT_TRUE(fixture.link->endTerminal(*second));
    // Once each, however often it is asked.
    EXPECT_FALSE(fixture.link->endTerminal(*begun));
    fixture.link->setForeground(false);
    fixture.pump();
    EXPECT_EQ(fixture.link->client(), client);
    EXPECT_EQ(fixture.presences.back(), HostPresence::connected);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
    EXPECT_THAT(
        receivedAfter(fixture, taken.back()),
        ElementsAre(FrameBody(Unsubscribe{begun->paneId, begun->epoch, begun->attachmentId}),
                    FrameBody(Unsubscribe{second->paneId, second->epoch, second->attachmentId}),
                    FrameBody(ClientPresence{false})));
    const auto sequences = fixture.host.sequences();
    EXPECT_EQ(std::ranges::adjacent_find(sequences, std::greater_equal<>()), sequences.end());
}

// While the relay's path is silent within its grace, a terminal's end and the presence are taken
// and held with what waits, and go once the path carries again, on the same session.
TEST(HostLink, HoldsATerminalsEndAndThePresenceWhileTheRelaysPathIsSilent) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "with the queue full" : "with room in the queue");
        RelayWinner fixture(30s);
        const auto begun = fixture.link->beginTerminal("pane-1", 1, 24, 80);
        ASSERT_TRUE(begun);
        fixture.pump();
        const auto client = fixture.link->client();
        const auto taken = full ? fillRelayQueue(fixture) : std::vector<std::string>{};
        testing::FakePeer& silent = *fixture.network.peers.back();
        silent.report(PeerConnection::ICEState::disconnected);
        fixture.pump();
        const std::size_t before = fixture.host.received.size();

        EXPECT_TRUE(fixture.link->endTerminal(*begun));
        fixture.link->setForeground(false);
        fixture.advance(20s);
        EXPECT_EQ(fixture.link->client(), client);
        EXPECT_THAT(fixture.presences,
                    ::testing::Not(::testing::Contains(HostPresence::unreachable)));
        EXPECT_EQ(fixture.host.received.size(), before);

        silent.report(PeerConnection::ICEState::connected);
        fixture.pump();
        EXPECT_EQ(fixture.link->client(), client);
        EXPECT_THAT(fixture.host.bodies<Unsubscribe>(),
                    ElementsAre(Unsubscribe{begun->paneId, begun->epoch, begun->attachmentId}));
        EXPECT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{false});
        if (full) {
            EXPECT_THAT(receivedAfter(fixture, taken.back()),
                        ElementsAre(FrameBody(Unsubscribe{begun->paneId, begun->epoch,
                                                          begun->attachmentId}),
                                    FrameBody(ClientPresence{false})));
        }
        const auto sequences = fixture.host.sequences();
        EXPECT_EQ(std::ranges::adjacent_find(sequences, std::greater_equal<>()), sequences.end());
    }
}

// However often the application comes and goes while the queue is full, only the latest presence
// waits, and it goes before anything that the application sends once it hears that it may.
TEST(HostLink, HoldsOnlyTheLatestPresenceForAFullRelayQueueAndSendsItFirst) {
    RelayWinner fixture;
    const auto taken = fillRelayQueue(fixture);
    for (int toggle = 0; toggle < 5000; ++toggle) {
        fixture.link->setForeground(false);
        fixture.link->setForeground(true);
    }
    std::vector<std::optional<std::uint64_t>> sentOnceWritable;
    fixture.link->onTransportWritable = [&](bool writable) {
        if (writable)
            sentOnceWritable.push_back(fixture.link->send(FrameBody::BrowseRoots{}));
    };
    fixture.pump();
    ASSERT_EQ(sentOnceWritable.size(), 1u);
    EXPECT_TRUE(sentOnceWritable[0]);
    EXPECT_THAT(receivedAfter(fixture, taken.back()),
                ElementsAre(FrameBody(ClientPresence{true}), FrameBody(FrameBody::BrowseRoots{})));
    EXPECT_EQ(fixture.link->decisionAuthorityTransportId(),
              fixture.link->client()->commandTransportId());
}

// A doubted LAN winner writes nothing of its own accord, but what must go goes, and the session
// stays.
TEST(HostLink, SendsATerminalsEndAndThePresenceOnADoubtedLANWinner) {
    ConnectedLink fixture;
    const auto begun = fixture.link->beginTerminal("pane-1", 1, 24, 80);
    ASSERT_TRUE(begun);
    const auto client = fixture.link->client();
    auto& winner = *fixture.network.connections[0];
    winner.report(TCPConnection::State::waiting);
    fixture.pump();
    ASSERT_FALSE(fixture.link->isTransportWritable());

    EXPECT_TRUE(fixture.link->endTerminal(*begun));
    fixture.link->setForeground(false);
    winner.report(TCPConnection::State::ready);
    fixture.pump();
    EXPECT_EQ(fixture.link->client(), client);
    EXPECT_EQ(fixture.presences.back(), HostPresence::connected);
    EXPECT_THAT(fixture.host.bodies<Unsubscribe>(),
                ElementsAre(Unsubscribe{begun->paneId, begun->epoch, begun->attachmentId}));
    EXPECT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{false});
}

// While the session moves to another transport it has none to carry a command, and a terminal
// ended meanwhile is ended first once the move is done: an end not yet written is no reason to
// end the session.
TEST(HostLink, EndsATerminalEndedWhileTheSessionMovesOnceItHasMoved) {
    RelayWinner fixture;
    const auto begun = fixture.link->beginTerminal("pane-1", 1, 24, 80);
    ASSERT_TRUE(begun);
    const auto client = fixture.link->client();
    fixture.advertise(1);
    ASSERT_EQ(fixture.link->attempts().size(), 1u);
    // The LAN's greeting waits on the way, with the session in between its transports.
    fixture.frozen.insert(fixture.tcpTransport(0));
    fixture.advance(750ms);
    ASSERT_FALSE(client->commandTransportId());

    EXPECT_EQ(fixture.link->endTerminal(*begun), std::nullopt);
    fixture.frozen.clear();
    fixture.pump();
    EXPECT_EQ(fixture.link->client(), client);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    const Unsubscribe ended{begun->paneId, begun->epoch, begun->attachmentId};
    EXPECT_THAT(fixture.host.bodies<Unsubscribe>(), ElementsAre(ended));
    const auto& received = fixture.host.received;
    const auto ready = std::ranges::find_if(
        received, [](const auto& written) { return holds<TransportCommit>(written.second.body); });
    ASSERT_NE(ready, received.end());
    ASSERT_NE(std::next(ready), received.end());
    EXPECT_EQ(std::next(ready)->first, fixture.tcpTransport(0));
    EXPECT_EQ(std::next(ready)->second.body, FrameBody(ended));
}

// A terminal call that the queue refuses tells that the link can't write before it returns: the
// terminal takes a refusal while writable for an attachment that has gone, and would attach again.
TEST(HostLink, ToldUnwritableBeforeATerminalCallThatTheRelaysQueueRefusedReturns) {
    RelayWinner fixture;
    const auto begun = fixture.link->beginTerminal("pane-1", 1, 24, 80);
    ASSERT_TRUE(begun);
    const TerminalAttachmentRoute route = *begun;
    fixture.pump();
    const std::uint64_t subscribed = fixture.host.sequences().back();
    fixture.host.writeToSession(
        TerminalAttached{subscribed, route.paneId, route.epoch, route.attachmentId});
    fixture.host.writeToSession(
        TerminalOutput{route.paneId, route.epoch, route.attachmentId, 1, 24, 80, true, Bytes{'$'}});
    fixture.pump();
    for (const WireFrame& frame : fixture.frames)
        fixture.link->acceptTerminalFrame(frame);
    ASSERT_TRUE(fixture.link->sendTerminalInput(route, Bytes{'l'}));

    // A paste: the queue's bytes run out before its frames do, on a frame that the relay refuses
    // itself.
    std::vector<bool> writability;
    fixture.link->onTransportWritable = [&](bool writable) { writability.push_back(writable); };
    const Bytes chunk(60'000, 'x');
    int taken = 0;
    while (fixture.link->sendTerminalInput(route, chunk))
        ++taken;
    EXPECT_LT(taken, 64);
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_THAT(writability, ElementsAre(false));
    fixture.pump();
    EXPECT_THAT(writability, ElementsAre(false, true));
}

/// A relay winner whose queue is full and whose data channel takes nothing more for now, with a
/// terminal ended meanwhile, when the LAN comes back and takes the session over.
struct RelayFullAsTheLANReturns : RelayWinner {
    explicit RelayFullAsTheLANReturns(Duration grace = 5s) : RelayWinner(grace) {
        const auto begun = link->beginTerminal("pane-1", 1, 24, 80);
        pump();
        route = begun.value();
        taken = fillRelayQueue(*this);
        network.peers.back()->channel->bufferedAmount = 2 << 20;
        link->endTerminal(route);
        advertise(1);
        advance(750ms);
    }

    std::size_t arrived() const {
        return std::ranges::count_if(host.bodies<FrameBody::BrowseDir>(), [](const auto& body) {
            return body.path.starts_with("/fill/");
        });
    }

    TerminalAttachmentRoute route;
    std::vector<std::string> taken;
};

// What the relay took is written before the LAN writes anything, and only then is the relay let
// go: retired at once, it lost all that waited, the terminal's end with it.
TEST(HostLink, WritesWhatTheRelayTookBeforeTheLANThatTookTheSessionWrites) {
    RelayFullAsTheLANReturns fixture;
    ASSERT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    EXPECT_FALSE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.link->send(FrameBody::BrowseRoots{}), std::nullopt);

    // The channel makes room and passes on all but the last of what it took, then that too.
    testing::FakeDataChannel& channel = *fixture.network.peers.back()->channel;
    channel.bufferedAmount = 1'000;
    fixture.advance(100ms);
    EXPECT_EQ(fixture.arrived(), fixture.taken.size());
    EXPECT_THAT(fixture.host.bodies<Unsubscribe>(),
                ElementsAre(Unsubscribe{fixture.route.paneId, fixture.route.epoch,
                                        fixture.route.attachmentId}));
    EXPECT_FALSE(fixture.link->isTransportWritable());
    channel.bufferedAmount = 0;
    fixture.advance(100ms);
    EXPECT_EQ(fixture.link->wanAttempt(), nullptr);
    // The relay's withdrawal, written as the LAN was greeted, reached the host after the LAN's
    // presence: the host must still know the phone in front.
    EXPECT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{true});
    EXPECT_TRUE(fixture.link->isTransportWritable());
    EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
    fixture.pump();
    EXPECT_TRUE(holds<FrameBody::BrowseRoots>(fixture.host.received.back().second.body));
    EXPECT_EQ(fixture.host.received.back().first, fixture.tcpTransport(0));
}

// The LAN takes the session back from a relay whose data channel still buffers what it took.
testing::FakeDataChannel& letTheLANTakeOverWhileTheRelayBuffers(RelayWinner& fixture) {
    testing::FakeDataChannel& channel = *fixture.network.peers.back()->channel;
    channel.bufferedAmount = 500'000;
    EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
    fixture.advertise(1);
    fixture.advance(750ms);
    return channel;
}

// What the relay's data channel still buffers when its queue is empty has yet to leave: closing
// the channel then would lose it, and the LAN would overtake it meanwhile.
TEST(HostLink, RetiresTheRelayLetGoOnlyOnceItsDataChannelHasPassedOnWhatItTook) {
    RelayWinner fixture;
    testing::FakeDataChannel& channel = letTheLANTakeOverWhileTheRelayBuffers(fixture);
    ASSERT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    EXPECT_NE(fixture.link->wanAttempt(), nullptr);
    EXPECT_FALSE(fixture.link->isTransportWritable());
    fixture.advance(3s);
    EXPECT_NE(fixture.link->wanAttempt(), nullptr);

    channel.bufferedAmount = 0;
    fixture.advance(100ms);
    EXPECT_EQ(fixture.link->wanAttempt(), nullptr);
    EXPECT_TRUE(fixture.link->isTransportWritable());
    EXPECT_EQ(fixture.host.bodies<ClientPresence>().back(), ClientPresence{true});
}

// One whose data channel passes on nothing for the socket's 5 s goes with the session, as one that
// makes no room in its queue does.
TEST(HostLink, LosesTheSessionWhenTheRelayLetGoPassesOnNothingThatItBuffers) {
    RelayWinner fixture;
    testing::FakeDataChannel& channel = letTheLANTakeOverWhileTheRelayBuffers(fixture);
    const auto lost = [&] {
        return std::ranges::count(fixture.presences, HostPresence::unreachable) > 0;
    };
    fixture.advance(4s);
    EXPECT_FALSE(lost());
    channel.bufferedAmount = 400'000;
    fixture.advance(4s);
    EXPECT_FALSE(lost());
    EXPECT_FALSE(fixture.link->isTransportWritable());
    fixture.advance(2s);
    EXPECT_TRUE(lost());
}

// A relay let go that makes no room for what it took within the socket's 5 s goes with the
// session, so that what it held is told lost; until then no other transport writes.
TEST(HostLink, LosesTheSessionWhenTheRelayLetGoCannotWriteWhatItTook) {
    RelayFullAsTheLANReturns fixture;
    const auto lost = [&] {
        return std::ranges::count(fixture.presences, HostPresence::unreachable) > 0;
    };
    fixture.advance(4s);
    EXPECT_FALSE(lost());
    EXPECT_FALSE(fixture.link->isTransportWritable());
    fixture.advance(2s);
    EXPECT_TRUE(lost());
    EXPECT_LT(fixture.arrived(), fixture.taken.size());
}

// The relay let go carries the session no more, so a path of its that falls silent is given no
// replacement. Its socket holds what it writes meanwhile, so the drain ends by its own 5 s: it
// keeps the session if the path carries again by then, and otherwise goes with it, delivering
// nothing more.
TEST(HostLink, GivesARelayLetGoWhosePathFallsSilentFiveSecondsToDrain) {
    const struct {
        const char* name;
        /// The writer waits for room in the data channel, rather than the channel for its bytes
        /// to leave.
        bool writerWaits;
        /// When the path carries again; never if zero.
        Duration carriesAfter;
    } cases[] = {
        {"channel buffering, path back after 4 s", false, 4s},
        {"writer waiting, path back after 4 s", true, 4s},
        {"channel buffering, path silent", false, 0s},
        {"writer waiting, path silent", true, 0s},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::optional<RelayFullAsTheLANReturns> full;
        std::optional<RelayWinner> buffering;
        std::size_t taken = 1;
        if (entry.writerWaits) {
            full.emplace(30s);
            taken = full->taken.size();
        } else {
            buffering.emplace(30s);
            buffering->network.peers.back()->channel->bufferedAmount = 500'000;
            ASSERT_TRUE(buffering->link->send(FrameBody::BrowseDir{.path = "/fill/0"}));
            buffering->advertise(1);
            buffering->advance(750ms);
        }
        RelayWinner* const fixture = full ? &*full : &*buffering;
        ASSERT_EQ(fixture->link->connectionStatus(),
                  HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
        ASSERT_NE(fixture->link->wanAttempt(), nullptr);
        const std::shared_ptr<testing::FakePeer> relay = fixture->network.peers.back();
        const auto arrived = [&] {
            return std::ranges::count_if(
                fixture->host.bodies<FrameBody::BrowseDir>(),
                [](const auto& body) { return body.path.starts_with("/fill/"); });
        };
        const auto lost = [&] {
            return std::ranges::count(fixture->presences, HostPresence::unreachable) > 0;
        };
        relay->report(PeerConnection::ICEState::disconnected);
        // The channel has room now, or reads as if it had passed everything on, but the path
        // carries nothing.
        relay->channel->bufferedAmount = entry.writerWaits ? 1'000 : 0;
        fixture->advance(entry.carriesAfter == 0s ? 4900ms : entry.carriesAfter);
        EXPECT_TRUE(fixture->relayConnects.empty());
        EXPECT_FALSE(lost());
        EXPECT_FALSE(fixture->link->isTransportWritable());

        if (entry.carriesAfter == 0s) {
            fixture->advance(200ms);
            EXPECT_TRUE(lost());
            EXPECT_FALSE(relay->isAttached());
            EXPECT_FALSE(relay->closedDelivering);
            continue;
        }
        relay->report(PeerConnection::ICEState::connected);
        fixture->advance(100ms);
        EXPECT_EQ(arrived(), taken);
        relay->channel->bufferedAmount = 0;
        fixture->advance(100ms);
        EXPECT_FALSE(lost());
        EXPECT_EQ(fixture->link->wanAttempt(), nullptr);
        EXPECT_TRUE(relay->closedDelivering);
        EXPECT_TRUE(fixture->link->isTransportWritable());
        EXPECT_EQ(fixture->host.bodies<ClientPresence>().back(), ClientPresence{true});
    }
}

TEST(HostLink, GivesADrainWhosePathCarriesAgainFiveSecondsOfPathToPassItsBytesOn) {
    // The channel still holds what it took when the path falls silent, and the association sends
    // it only on its next retry, a while after the path carries again.
    RelayWinner fixture(30s);
    const std::shared_ptr<testing::FakePeer> relay = fixture.network.peers.back();
    relay->channel->bufferedAmount = 500'000;
    ASSERT_TRUE(fixture.link->send(FrameBody::BrowseDir{.path = "/fill/0"}));
    fixture.advertise(1);
    fixture.advance(750ms);
    ASSERT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    ASSERT_NE(fixture.link->wanAttempt(), nullptr);
    relay->report(PeerConnection::ICEState::disconnected);
    fixture.advance(4s);
    relay->report(PeerConnection::ICEState::connected);
    fixture.advance(4500ms);
    EXPECT_EQ(std::ranges::count(fixture.presences, HostPresence::unreachable), 0);
    EXPECT_TRUE(relay->isAttached());
    relay->channel->bufferedAmount = 0;
    fixture.advance(100ms);
    EXPECT_EQ(std::ranges::count(fixture.presences, HostPresence::unreachable), 0);
    EXPECT_TRUE(relay->closedDelivering);
    EXPECT_TRUE(fixture.link->isTransportWritable());
}

TEST(HostLink, StillDropsARelayThatCannotDrain) {
    RelayWinner fixture;
    const auto relay = fixture.link->wanAttempt();
    // The data channel's buffer stays above its ceiling: the writer gives up after 5 s, and the
    // relay goes with the session that it carried.
    fixture.network.peers.back()->channel->bufferedAmount = 2 << 20;
    EXPECT_TRUE(fixture.link->send(FrameBody::BrowseRoots{}));
    fixture.advance(4900ms);
    EXPECT_EQ(fixture.link->wanAttempt(), relay);
    fixture.advance(200ms);
    EXPECT_EQ(fixture.link->wanAttempt(), nullptr);
    EXPECT_EQ(fixture.presences.back(), HostPresence::unreachable);
}

TEST(HostLink, AsksForTheHostsPictureOncePerConnection) {
    LinkFixture fixture;
    testing::TemporaryFolder folder;
    const auto cache = std::make_shared<HostPictureCache>(folder.path());
    fixture.pictures = cache;
    const Bytes png = toBytes("not really a picture");
    fixture.host.greeting.host->peer->machine = Machine{.imageSha256 = sha256(png)};
    fixture.make();
    fixture.link->setForeground(true);
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);
    ASSERT_EQ(fixture.host.bodies<HostImageRequest>().size(), 1u);
    ASSERT_EQ(fixture.peers.size(), 1u);

    fixture.host.writeToSession(HostImage{sha256(png), png});
    fixture.pump();
    EXPECT_EQ(cache->picture(testing::pairedHost().hostFingerprint), png);
    EXPECT_EQ(fixture.peers.size(), 2u);
    EXPECT_EQ(fixture.host.bodies<HostImageRequest>().size(), 1u);

    // The next connection finds the picture current.
    fixture.network.connections[0]->report(TCPConnection::State::failed);
    fixture.advance(250ms);
    ASSERT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
    EXPECT_EQ(fixture.host.bodies<HostImageRequest>().size(), 1u);
}

/// Pictures in memory, checked as the real cache checks them; it counts the pictures written.
struct CountingPictures final : HostPictureCaching {
    std::optional<Bytes> picture(std::string_view) const override { return held; }
    std::optional<Bytes> cachedImageHash(std::string_view) const override {
        return held ? std::optional(sha256(*held)) : std::nullopt;
    }
    bool store(ByteSpan png, ByteSpan expectedSha256, std::string_view) override {
        if (!std::ranges::equal(sha256(png), expectedSha256))
            return false;
        ++writes;
        held = Bytes(png.begin(), png.end());
        return true;
    }
    void delete_(std::string_view) override { held.reset(); }
    void pruneAllExcept(const std::set<std::string>&) override {}

    std::optional<Bytes> held;
    int writes = 0;
};

/// A connected link whose peers reach the host list, as the application wires them, over a store
/// that counts its saves.
struct LinkIntoHostList : LinkFixture {
    explicit LinkIntoHostList(const Machine& machine, std::optional<Bytes> cached = {},
                              bool foreground = true) {
        counted->held = std::move(cached);
        pictures = counted;
        store.pictures = [this](std::string_view hostId) { return counted->picture(hostId); };
        host.greeting.host->peer->machine = machine;
        callbacks.onPeer = [this, record = callbacks.onPeer](const Peer& peer) {
            record(peer);
            hosts.applyVerifiedPeer(peer, testing::pairedHost().hostIdentityPublicKey);
        };
        make();
        link->setForeground(foreground);
        link->start();
        reportPath(true);
        advertise(1);
    }

    const HostsViewModel::Row& row() const { return hosts.rows.value().at(0); }

    static inline const Bytes advertised = toBytes("the picture the host advertises");

    static testing::MemoryStore holdingTheHost() {
        testing::MemoryStore store;
        store.stored = {testing::pairedHost()};
        return store;
    }

    std::shared_ptr<CountingPictures> counted = std::make_shared<CountingPictures>();
    testing::MemoryStore store = holdingTheHost();
    HostsViewModel hosts{store, [] { return dateFromUnixSeconds(1'800'000'000); }};
};

TEST(HostLink, StoresOnlyThePictureItAskedFor) {
    const Bytes& advertised = LinkIntoHostList::advertised;
    const Bytes other = toBytes("another picture");
    const HostImage asked{sha256(advertised), advertised};
    const HostImage unasked{sha256(other), other};
    struct Case {
        const char* name;
        std::vector<HostImage> sent;
        int writes;
        std::optional<Bytes> held;
    };
    const Case cases[] = {
        {"the answer", {asked}, 1, advertised},
        {"the answer, repeated", std::vector(200, asked), 1, advertised},
        {"another picture first", {unasked, asked}, 1, advertised},
        {"only other pictures", std::vector(200, unasked), 0, std::nullopt},
        {"an empty picture with the digest", {HostImage{sha256(advertised), {}}}, 0, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        LinkIntoHostList fixture(
            Machine{.modelName = "Mac mini", .imageSha256 = sha256(advertised)});
        ASSERT_EQ(fixture.host.bodies<HostImageRequest>().size(), 1u);
        ASSERT_EQ(fixture.store.saves, 1) << "the host's name and machine";
        for (const HostImage& image : each.sent)
            fixture.host.writeToSession(image);
        fixture.pump();

        EXPECT_EQ(fixture.counted->writes, each.writes);
        EXPECT_EQ(fixture.counted->held, each.held);
        EXPECT_EQ(fixture.peers.size(), 1u + each.writes) << "a peer republished a picture";
        EXPECT_EQ(fixture.store.saves, 1) << "the same peer again is not written";
        EXPECT_EQ(fixture.host.bodies<HostImageRequest>().size(), 1u);
    }
}

TEST(HostLink, TakesNoPictureWithoutARequest) {
    // The cached picture is current, so none is asked for.
    const Bytes& advertised = LinkIntoHostList::advertised;
    LinkIntoHostList fixture(Machine{.imageSha256 = sha256(advertised)}, advertised);
    ASSERT_TRUE(fixture.host.bodies<HostImageRequest>().empty());
    const Bytes other = toBytes("another picture");
    for (int each = 0; each < 3; ++each)
        fixture.host.writeToSession(HostImage{sha256(advertised), advertised});
    fixture.host.writeToSession(HostImage{sha256(other), other});
    fixture.pump();
    EXPECT_EQ(fixture.counted->writes, 0);
    EXPECT_EQ(fixture.counted->held, advertised);
    EXPECT_EQ(fixture.peers.size(), 1u);
    EXPECT_EQ(fixture.store.saves, 1);
}

TEST(HostLink, ShowsNoPictureOnceTheHostStopsOfferingOne) {
    // Met in the background, the host says it has no picture any more; the old one goes when the
    // app comes to the foreground, and the host list must not keep showing it.
    const Bytes& old = LinkIntoHostList::advertised;
    LinkIntoHostList fixture(Machine{.modelName = "Mac mini"}, old, false);
    ASSERT_EQ(fixture.peers.size(), 1u);
    ASSERT_EQ(fixture.row().picture, old) << "nothing is deleted in the background";

    fixture.link->setForeground(true);
    fixture.pump();
    ASSERT_EQ(fixture.counted->held, std::nullopt);
    fixture.hosts.apply(CatalogSnapshot{}, testing::pairedHost().hostIdentityPublicKey);
    EXPECT_EQ(fixture.row().picture, std::nullopt);
    EXPECT_TRUE(fixture.host.bodies<HostImageRequest>().empty());
}

TEST(HostLink, RefusesAGreetingWithPaddedOrHiddenMachineFacts) {
    struct Case {
        Machine machine;
        bool greets;
    };
    const Case cases[] = {
        {Machine{.modelName = "Mac mini", .chip = "Apple M2", .memory = "16 GB"}, true},
        {Machine{.modelName = std::string(255, 'm')}, true},
        {Machine{.modelName = std::string(256, 'm')}, false},
        {Machine{.modelName = "Mac\u202emini"}, false},
        {Machine{.modelIdentifier = "Mac14,3\n"}, false},
        {Machine{.chip = "Apple\aM2"}, false},
        {Machine{.memory = "16\u200bGB"}, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(&each - cases);
        LinkIntoHostList fixture(each.machine);
        EXPECT_EQ(fixture.peers.size(), each.greets ? 1u : 0u);
        EXPECT_EQ(fixture.store.saves, each.greets ? 1 : 0);
        EXPECT_EQ(fixture.store.stored.at(0).machine.has_value(), each.greets);
        EXPECT_EQ(fixture.link->connectionStatus().presence() == HostPresence::connected,
                  each.greets);
    }
}

TEST(HostLink, KeepsNoMachineWhosePictureDigestIsPadded) {
    // A greeting's digest is looked at only where a picture comes, so a padded one still
    // connects; but it is not written into the paired-host file.
    struct Case {
        std::size_t digestBytes;
        bool kept;
    };
    const Case cases[] = {{0, true}, {32, true}, {31, false}, {33, false}, {4 << 20, false}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.digestBytes);
        LinkIntoHostList fixture(
            Machine{.modelName = "Mac mini", .imageSha256 = Bytes(each.digestBytes, 0x5A)});
        EXPECT_EQ(fixture.link->connectionStatus().presence(), HostPresence::connected);
        EXPECT_EQ(fixture.peers.size(), 1u);
        EXPECT_EQ(fixture.store.stored.at(0).machine.has_value(), each.kept);
        EXPECT_EQ(fixture.row().machine.has_value(), each.kept);
    }
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

TEST(HostLink, ClassifiesTheNetworkPath) {
    using Path = HostLink::NetworkPath;
    struct Case {
        NetworkPathStatus status;
        Path path;
    };
    const Case cases[] = {
        {{.isSatisfied = false, .usesWiFi = true}, Path::unavailable},
        {{.isSatisfied = true, .usesWiFi = true, .usesCellular = true}, Path::local},
        {{.isSatisfied = true, .usesWiredEthernet = true}, Path::local},
        {{.isSatisfied = true, .usesCellular = true}, Path::offLAN},
        {{.isSatisfied = true, .usesCellular = true, .usesOther = true}, Path::unknown},
        {{.isSatisfied = true, .usesOther = true}, Path::unknown},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(HostLink::classify(entry.status), entry.path);
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

TEST(HostLink, SetsTheRelayUpAgainAfterLosingTheSession) {
    // The relay beside the LAN winner when the session is lost: its connect is under way, or it
    // stands by, authenticated.
    for (const bool standsBy : {false, true}) {
        SCOPED_TRACE(standsBy ? "standing by" : "connecting");
        testing::LinkFixture fixture;
        fixture.options.signalingURL = "https://signal.velmor.example";
        fixture.make();
        fixture.link->setForeground(true);
        fixture.link->start();
        fixture.reportPath(true);
        fixture.advertise(1);
        fixture.advance(250ms);
        ASSERT_EQ(fixture.relayConnects.size(), 1u);
        if (standsBy) {
            fixture.completeRelayConnect();
            const auto& relay = fixture.link->wanAttempt();
            ASSERT_TRUE(relay && relay->authenticated && !relay->transportId);
        }
        fixture.acceptsTCP = false;
        fixture.network.connections[0]->report(TCPConnection::State::failed);
        fixture.pump();
        ASSERT_EQ(fixture.presences.back(), HostPresence::unreachable);
        EXPECT_FALSE(fixture.link->wanAttempt());

        // Discovery resumes after 250 ms, and the relay follows its head start.
        fixture.advance(250ms);
        EXPECT_EQ(fixture.link->connectionStatus(),
                  HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::lan));
        fixture.advance(250ms);
        ASSERT_EQ(fixture.relayConnects.size(), standsBy ? 1u : 2u);
        fixture.completeRelayConnect();
        EXPECT_EQ(fixture.link->connectionStatus(),
                  HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
    }
}

// Withdrawing the presence writes a frame, and a writer that fails drops the transport and with
// it the session; the application may drop the link when it hears of that.
TEST(HostLink, MayBeDroppedWhenWithdrawingItsPresenceLosesTheSession) {
    LinkFixture fixture;
    testing::PlainChannel* channel = nullptr;
    fixture.options.makeLANChannel = [&](const DeviceIdentity&, ByteSpan, ByteSpan) {
        auto made = std::make_unique<testing::PlainChannel>();
        channel = made.get();
        return made;
    };
    fixture.make();
    fixture.link->setForeground(true);
    fixture.link->start();
    fixture.reportPath(true);
    fixture.advertise(1);
    ASSERT_EQ(fixture.link->decisionAuthorityTransportId(), 1u);
    channel->failSealing();
    fixture.link->onConnectionChange = [&](const HostConnectionStatus&) { fixture.link.reset(); };
    HostLink& link = *fixture.link;
    link.revokeClientPresence();
    EXPECT_FALSE(fixture.link);
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

TEST(HostLink, DropsARelayWhoseFarEndNeverFinishesTheHandshakeAndTriesAgain) {
    testing::LinkFixture fixture;
    fixture.options.signalingURL = "https://signal.velmor.example";
    fixture.acceptsChannels = false;
    fixture.make();
    fixture.link->start();
    fixture.reportPath(false, true);
    for (int connect = 0; connect < 3; ++connect) {
        SCOPED_TRACE(connect);
        ASSERT_EQ(fixture.relayConnects.size(), 1u);
        fixture.completeRelayConnect();
        ASSERT_TRUE(fixture.link->wanAttempt());
        EXPECT_FALSE(fixture.link->wanAttempt()->authenticated);

        fixture.advance(RelayLink::handshakeTimeout - 1ms);
        ASSERT_TRUE(fixture.link->wanAttempt());
        fixture.advance(1ms);
        EXPECT_FALSE(fixture.link->wanAttempt());
        EXPECT_FALSE(fixture.network.peers.back()->isAttached());
        // Retried on the usual schedule of a link that is still looking for its host.
        fixture.advance(1s);
    }

    // A far end that answers in time keeps the relay.
    fixture.acceptsChannels = true;
    fixture.completeRelayConnect();
    fixture.advance(30min);
    ASSERT_TRUE(fixture.link->wanAttempt());
    EXPECT_TRUE(fixture.link->wanAttempt()->authenticated);
    EXPECT_EQ(fixture.link->connectionStatus(),
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay));
}

} // namespace
} // namespace velmor
