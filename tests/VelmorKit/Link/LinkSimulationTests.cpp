#include "LinkFixture.h"

#include <gmock/gmock.h>

#include <random>

namespace velmor {
namespace {

using testing::FakeTCP;
using testing::LinkFixture;

/// Runs the link through random losses, stalls, path changes and backgrounding, some of which
/// stop it from inside its own callbacks, then lets the faults end.
class Simulation : public LinkFixture {
public:
    explicit Simulation(std::uint32_t seed) : random_(seed) {
        options.signalingURL = "https://signal.velmor.example";
        callbacks.onPresence = [this](HostPresence presence) {
            presences.push_back(presence);
            maybeStopInside();
        };
        make();
        link->onConnectionChange = [this](const HostConnectionStatus&) { maybeStopInside(); };
        link->onTransportWritable = [this](bool) { maybeStopInside(); };
        link->setForeground(true);
        link->start();
        reportPath(true);
        advertise(2);
    }

    void runFaults(int steps) {
        for (int step = 0; step < steps; ++step) {
            fault();
            checkAuthority();
        }
    }

    /// Ends every fault, and gives the link time to connect again.
    void heal() {
        stopsPending_ = 0;
        frozen.clear();
        acceptsTCP = true;
        for (const auto& peer : network.peers) {
            if (peer->isAttached())
                peer->report(PeerConnection::ICEState::connected);
        }
        // Stalled connections carry on once their path is back.
        for (const auto& tcp : network.connections) {
            if (tcp->isAttached() && tcp->remoteEndpoint) {
                tcp->report(TCPConnection::State::ready);
                tcp->reportViability(true);
            }
        }
        link->setForeground(true);
        link->setSelected(true);
        link->start();
        reportPath(true);
        advertise(2);
        for (int second = 0; second < 60 && !isSettled(); ++second) {
            while (!relayConnects.empty())
                completeRelayConnect(true);
            advance(1s);
            checkAuthority();
        }
    }

    bool isSettled() const {
        return link->connectionStatus().presence() == HostPresence::connected &&
               link->isTransportWritable();
    }

    /// No sequence number twice within one logical session.
    void checkSequences() const {
        std::map<Bytes, std::set<std::uint64_t>> seen;
        for (const auto& [transport, frame] : host.received) {
            const auto session = host.sessionOf.find(transport);
            if (session == host.sessionOf.end())
                continue;
            EXPECT_TRUE(seen[session->second].insert(frame.seq).second)
                << "sequence " << frame.seq << " repeated";
        }
    }

private:
    int pick(int count) { return std::uniform_int_distribution(0, count - 1)(random_); }

    void maybeStopInside() {
        if (stopsPending_ == 0)
            return;
        --stopsPending_;
        link->stop();
        if (pick(2) == 0)
            link->start();
    }

    /// At most one transport holds command authority, and a writable link has exactly one.
    void checkAuthority() {
        const auto client = link->client();
        const auto command = client ? client->commandTransportId() : std::nullopt;
        int holders = 0;
        for (const auto& [key, attempt] : link->attempts())
            holders += command && attempt->transportId == command;
        if (const auto relay = link->wanAttempt())
            holders += command && relay->transportId == command;
        EXPECT_LE(holders, 1);
        if (link->isTransportWritable()) {
            EXPECT_EQ(holders, 1);
        }
    }

    FakeTCP* liveConnection() {
        std::vector<FakeTCP*> live;
        for (const auto& tcp : network.connections) {
            if (tcp->isAttached())
                live.push_back(tcp.get());
        }
        return live.empty() ? nullptr : live[pick(int(live.size()))];
    }

    void fault() {
        switch (pick(16)) {
        case 0:
        case 1:
            return advance(std::chrono::milliseconds(pick(3000)));
        case 2:
            if (FakeTCP* tcp = liveConnection())
                tcp->report(TCPConnection::State::failed);
            break;
        case 3:
            if (FakeTCP* tcp = liveConnection())
                tcp->report(TCPConnection::State::waiting);
            break;
        case 4:
            if (FakeTCP* tcp = liveConnection())
                tcp->report(TCPConnection::State::ready);
            break;
        case 5:
            if (FakeTCP* tcp = liveConnection())
                tcp->reportViability(pick(2) == 0);
            break;
        case 6:
            if (FakeTCP* tcp = liveConnection())
                tcp->endStream(pick(2) == 0 ? std::optional<std::string>("reset") : std::nullopt);
            break;
        case 7: {
            const bool wifi = pick(2) == 0;
            return reportPath(wifi, !wifi || pick(2) == 0);
        }
        case 8:
            return reportPath(false, false);
        case 9:
            link->setForeground(pick(3) != 0);
            break;
        case 10:
            link->setSelected(pick(2) == 0);
            break;
        case 11:
            if (!relayConnects.empty())
                return completeRelayConnect(pick(3) != 0);
            break;
        case 12:
            if (!network.peers.empty()) {
                auto& peer = network.peers[pick(int(network.peers.size()))];
                using enum PeerConnection::ICEState;
                peer->report(pick(3) == 0 ? failed : pick(2) == 0 ? disconnected : connected);
            }
            break;
        case 13: {
            // Stall, or release, a transport in both directions.
            const std::uint64_t transport =
                pick(2) == 0 && !network.connections.empty()
                    ? tcpTransport(std::size_t(pick(int(network.connections.size()))))
                    : relayTransport(
                          std::size_t(pick(int(std::max<std::size_t>(1, network.peers.size())))));
            if (!frozen.erase(transport))
                frozen.insert(transport);
            break;
        }
        case 14:
            ++stopsPending_;
            break;
        case 15:
            link->send(FrameBody::BrowseRoots{});
            link->start();
            break;
        }
        pump();
    }

    std::mt19937 random_;
    int stopsPending_ = 0;
};

TEST(HostLinkSimulation, KeepsOneAuthorityAndFreshNumbersAndConnectsAgain) {
    // VELMOR_LINK_SEEDS runs more seeds, and VELMOR_LINK_FIRST_SEED starts elsewhere.
    const auto setting = [](const char* name, int fallback) {
        const char* wanted = std::getenv(name);
        return wanted ? std::atoi(wanted) : fallback;
    };
    const int first = setting("VELMOR_LINK_FIRST_SEED", 1);
    for (int seed = first; seed < first + setting("VELMOR_LINK_SEEDS", 300); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Simulation simulation{std::uint32_t(seed)};
        simulation.runFaults(120);
        simulation.heal();
        ASSERT_TRUE(simulation.isSettled())
            << "presence " << int(simulation.link->connectionStatus().presence());
        const auto seq = simulation.link->send(FrameBody::BrowseRoots{});
        ASSERT_TRUE(seq);
        simulation.pump();
        EXPECT_EQ(simulation.host.received.back().second.seq, *seq);
        EXPECT_EQ(simulation.host.received.back().first, simulation.host.sessionTransport());
        simulation.checkSequences();
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
} // namespace velmor
